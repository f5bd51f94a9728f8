#include "base/cp932.h"

#include <cstdint>

#include "base/generated/cp932_table.h"

namespace cp932 {
namespace {

// Bytes CP932 does not define are carried as U+F700 + byte. CP932's own private-use
// characters (the user-defined rows F040-F9FC) decode to U+E000-U+E757, so this range
// never collides with a real character of a file.
constexpr char32_t kRawByteBase = 0xF700;

// Only code points up to U+FFFF come out of the table, so three bytes at most.
void appendUtf8(std::string& out, char16_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        const char utf8[] = {static_cast<char>(0xC0 | (cp >> 6)),
                             static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(utf8, sizeof utf8);
    } else {
        const char utf8[] = {static_cast<char>(0xE0 | (cp >> 12)),
                             static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                             static_cast<char>(0x80 | (cp & 0x3F))};
        out.append(utf8, sizeof utf8);
    }
}

void appendRawByte(std::string& out, unsigned char b) {
    appendUtf8(out, static_cast<char16_t>(kRawByteBase + b));
}

// Row of a lead byte in the double-byte table: 0x81-0x9F, then 0xE0-0xFC.
int leadRow(unsigned char lead) {
    return lead < 0xA0 ? lead - 0x81 : lead - 0xE0 + (0xA0 - 0x81);
}

// Length of the run of ASCII bytes at `pos`, copied as they are both ways.
std::size_t asciiRun(std::string_view s, std::size_t pos) {
    std::size_t end = pos;
    while (end < s.size() && static_cast<unsigned char>(s[end]) < 0x80) {
        ++end;
    }
    return end - pos;
}

// Reads one strictly valid UTF-8 character at `pos` (no overlong forms, no surrogates,
// nothing above U+10FFFF); returns its length, or 0 when the bytes are not UTF-8.
std::size_t readUtf8(std::string_view s, std::size_t pos, char32_t& cp) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
    const unsigned char c = b(0);
    std::size_t len = 0;
    char32_t min = 0;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (pos + len > s.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < len; ++i) {
        if ((b(i) & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

// Writes the CP932 bytes of `utf8` to `out` (nowhere when null); false when a character
// cannot be stored.
bool encodeTo(std::string_view utf8, std::string* out) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        if (const std::size_t run = asciiRun(utf8, pos); run > 0) {
            if (out != nullptr) {
                out->append(utf8.data() + pos, run);
            }
            pos += run;
            continue;
        }
        char32_t cp = 0;
        const std::size_t len = readUtf8(utf8, pos, cp);
        if (len == 0 || cp > 0xFFFF) {
            return false;
        }
        pos += len;
        if (cp >= kRawByteBase && cp <= kRawByteBase + 0xFF) {
            if (out != nullptr) {
                *out += static_cast<char>(cp - kRawByteBase);
            }
            continue;
        }
        const std::uint16_t code = table::kEncodeRows[table::kEncodePage[cp >> 8]][cp & 0xFF];
        if (code == 0) {
            return false;
        }
        if (out != nullptr) {
            if (code > 0xFF) {
                *out += static_cast<char>(code >> 8);
            }
            *out += static_cast<char>(code & 0xFF);
        }
    }
    return true;
}

}  // namespace

std::string decode(std::string_view bytes) {
    std::string out;
    // Kanji and kana take three UTF-8 bytes for two CP932 bytes.
    out.reserve(bytes.size() + bytes.size() / 2);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (const std::size_t run = asciiRun(bytes, pos); run > 0) {
            out.append(bytes.data() + pos, run);
            pos += run;
            continue;
        }
        const auto c = static_cast<unsigned char>(bytes[pos]);
        if (const char16_t ch = table::kHighByte[c - 0x80]; ch != table::kNoCharacter) {
            appendUtf8(out, ch);
            ++pos;
            continue;
        }
        if (isLeadByte(c) && pos + 1 < bytes.size()) {
            const auto t = static_cast<unsigned char>(bytes[pos + 1]);
            if (t >= table::kTrailFirst && t <= table::kTrailLast) {
                const char16_t ch = table::kDoubleByte[leadRow(c)][t - table::kTrailFirst];
                if (ch == table::kNotCanonical) {
                    appendRawByte(out, c);
                    appendRawByte(out, t);
                    pos += 2;
                    continue;
                }
                if (ch != table::kNoCharacter) {
                    appendUtf8(out, ch);
                    pos += 2;
                    continue;
                }
            }
        }
        // Not a character: keep this byte and go on with the next one, which may
        // start a valid character.
        appendRawByte(out, c);
        ++pos;
    }
    return out;
}

std::optional<std::string> encode(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    if (!encodeTo(utf8, &out)) {
        return std::nullopt;
    }
    return out;
}

bool canEncode(std::string_view utf8) {
    return encodeTo(utf8, nullptr);
}

}  // namespace cp932
