#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

// What the fuzz targets share: a reader that splits an input into choices, texts and a
// remainder, and a check that stops the run with the texts it was given.

namespace fuzz {

// Inputs are a few choice bytes, then texts each led by its length (one byte, or two
// when the first has its top bit set), then the rest. Reading past the end gives zero
// bytes and empty texts, so every input is valid.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size)
        : m_data(reinterpret_cast<const char*>(data)), m_size(size) {}

    std::uint8_t byte() { return m_pos < m_size ? static_cast<std::uint8_t>(m_data[m_pos++]) : 0; }

    std::string text() {
        std::size_t len = byte();
        if (len & 0x80) {
            len = (len & 0x7F) << 8 | byte();
        }
        len = std::min(len, m_size - m_pos);
        std::string t(m_data + m_pos, len);
        m_pos += len;
        return t;
    }

    std::string_view rest() {
        std::string_view r(m_data + m_pos, m_size - m_pos);
        m_pos = m_size;
        return r;
    }

private:
    const char* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

inline std::string hex(std::string_view s, std::size_t limit = 200) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < s.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    if (s.size() > limit) {
        out += "... (" + std::to_string(s.size()) + " bytes)";
    }
    return out;
}

// A failed property: print what failed and the labelled texts, then abort so that
// libFuzzer saves the input that led here.
[[noreturn]] inline void fail(
    const char* what, std::initializer_list<std::pair<const char*, std::string_view>> texts) {
    std::fprintf(stderr, "\nPROPERTY FAILED: %s\n", what);
    for (const auto& [label, text] : texts) {
        std::fprintf(stderr, "  %s = \"%s\"\n", label, hex(text).c_str());
    }
    std::abort();
}

}  // namespace fuzz
