/*
 * Picks the program's language from the user's Windows display language.
 */
#include <windows.h>

#include "base/language.h"

Language SystemLanguage() {
    return LanguageFromUiLanguageId(GetUserDefaultUILanguage());
}
