/*
 * Picks the language from the Windows user's UI language id.
 */
#include <windows.h>

#include "common/language.h"

Language SystemLanguage() {
    return LanguageFromUiLanguageId(GetUserDefaultUILanguage());
}
