#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

// The language of every text a person reads. The Japanese texts are the program's own
// and stay in the code; English comes from po/en.po, compiled into a table at build
// time. Texts written into files never go through here.
enum class Language { Japanese, English };

// Linux: the first of LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and LANG that is
// set and not empty, as gettext takes them; Japanese when it starts with "ja".
Language LanguageFromEnvironment(const std::function<const char*(const char*)>& getenv);

// Windows: Japanese when the user's UI language id (GetUserDefaultUILanguage) has the
// primary language Japanese, whatever its sublanguage.
Language LanguageFromUiLanguageId(unsigned short languageId);

// The system's language by the rule of the system the program was built for.
Language SystemLanguage();

// Chosen once at start (and by tests); until then the program speaks Japanese.
void SetLanguage(Language language);
Language CurrentLanguage();

// Marks a text for extraction where it cannot be looked up yet (a constant, a table);
// Tr() looks it up where it is shown.
constexpr const char* TrNoop(const char* text) {
    return text;
}

// The text in the current language. A text the catalogue lacks shows as it is written,
// and the catalogue check of the tests names it.
const char* Tr(const char* text);

// Tr() with each "%s" replaced by the next argument, in order; "%2$s" names the second
// argument, for an English that orders them otherwise.
std::string TrFormat(const char* text, std::initializer_list<std::string_view> arguments);

// The English catalogue's entry for a text, or nullptr: for the catalogue's own tests.
const char* EnglishTextOf(std::string_view text);
