#pragma once

#include <string_view>

// Whether `a` and `b` are the same text but for the case of ASCII letters, as the INI
// file and the sync tools' names compare them. Bytes of UTF-8 beyond ASCII are never
// letters here, so a multi-byte character matches only itself.
inline bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    const auto fold = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}
