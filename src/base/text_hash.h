#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The lowest `width` hex digits of `value`, in lower case, led by zeros.
inline std::string LowerHex(std::uint64_t value, int width) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(width), '0');
    for (int i = width - 1; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[value & 0x0F];
        value >>= 4;
    }
    return text;
}

// FNV-1a over bytes, 64 bits, as 16 lowercase hex digits: the same on every system, for
// names and tags that files carry (never for secrets).
inline std::string TextHash(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return LowerHex(hash, 16);
}
