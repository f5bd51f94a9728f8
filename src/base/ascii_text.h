#pragma once

#include <string>
#include <string_view>

// ASCII letters folded to lower case; every other byte as it is.
inline char FoldAsciiLetter(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `a` and `b` are the same text but for the case of ASCII letters, as the INI
// file and the sync tools' names compare them. Bytes of UTF-8 beyond ASCII are never
// letters here, so a multi-byte character matches only itself.
inline bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAsciiLetter(a[i]) != FoldAsciiLetter(b[i])) {
            return false;
        }
    }
    return true;
}

// `text` with its ASCII letters folded, to compare or sort names as the INI file does.
inline std::string FoldAsciiCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        c = FoldAsciiLetter(c);
    }
    return folded;
}

// `text` without the spaces and tabs around it, as the INI's lists are read.
inline std::string_view TrimmedBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}
