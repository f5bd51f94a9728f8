/*
 * Chooses between the program's Japanese texts and their English ones. One process-wide setting,
 * Japanese until SetLanguage changes it, steers Tr, which returns its argument or searches the
 * sorted catalogue; TrFormat then fills arguments into what Tr returned. The two LanguageFrom
 * functions only compute a language, which takes effect once passed to SetLanguage.
 */
#include "base/language.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/catalogue_table.h"

namespace {

std::atomic<Language> g_language{Language::Japanese};

bool startsWithJa(std::string_view value) {
    return value.size() >= 2 && value[0] == 'j' && value[1] == 'a';
}

}  // namespace

Language LanguageFromEnvironment(const std::function<const char*(const char*)>& getenv) {
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        std::string_view text(value);
        // LANGUAGE is a list of preferences ("ja:en"); the first one decides.
        if (std::strcmp(name, "LANGUAGE") == 0) {
            text = text.substr(0, text.find(':'));
            // ":en" leaves an empty first entry, which counts as unset, so LC_ALL is asked next.
            if (text.empty()) {
                continue;
            }
        }
        // The first variable with a value decides: LC_ALL=C gives English even when LANG=ja_JP.
        return startsWithJa(text) ? Language::Japanese : Language::English;
    }
    return Language::English;
}

Language LanguageFromUiLanguageId(unsigned short languageId) {
    // PRIMARYLANGID(id) == LANG_JAPANESE (0x11).
    return (languageId & 0x3ff) == 0x11 ? Language::Japanese : Language::English;
}

void SetLanguage(Language language) {
    g_language = language;
}

Language CurrentLanguage() {
    return g_language;
}

const char* EnglishTextOf(std::string_view text) {
    const CatalogueEntry* begin = EnglishCatalogue;
    const CatalogueEntry* end = EnglishCatalogue + EnglishCatalogueSize;
    // Finds the first source not less than `text`, which may be a different one, hence the
    // equality check below.
    const CatalogueEntry* found = std::lower_bound(
        begin, end, text, [](const CatalogueEntry& e, std::string_view t) { return e.source < t; });
    return found != end && found->source == text ? found->english : nullptr;
}

const char* Tr(const char* text) {
    if (g_language == Language::Japanese) {
        return text;
    }
    const char* english = EnglishTextOf(text);
    // A text the catalogue lacks stays Japanese.
    return english ? english : text;
}

std::string TrFormat(const char* text, std::initializer_list<std::string_view> arguments) {
    const std::string_view pattern = Tr(text);
    std::string out;
    auto next = arguments.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // "%2$s": a translation that must name the arguments in another order.
        if (pattern[i] == '%' && i + 3 < pattern.size() && pattern[i + 1] >= '1' &&
            pattern[i + 1] <= '9' && pattern[i + 2] == '$' && pattern[i + 3] == 's') {
            const std::size_t n = static_cast<std::size_t>(pattern[i + 1] - '1');
            // "%2$s" takes index 1 and leaves `next` where it was; a number beyond the arguments
            // is copied as written.
            if (n < arguments.size()) {
                out += arguments.begin()[n];
                i += 3;
                continue;
            }
        }
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' &&
            next != arguments.end()) {
            // Inserted text is not scanned again, so a "%s" inside an argument stays literal.
            out += *next++;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}
