/*
 * Picks the program's language from the process's environment variables, read through getenv.
 */
#include <cstdlib>

#include "base/language.h"

Language SystemLanguage() {
    return LanguageFromEnvironment([](const char* name) { return std::getenv(name); });
}
