#include "common/cp932.h"

#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <stdexcept>

namespace cp932 {
namespace {

// Bytes CP932 does not define are carried as U+F700 + byte. CP932's own private-use
// characters (the user-defined rows F040-F9FC) decode to U+E000-U+E757, so this range
// never collides with a real character of a file.
constexpr char32_t kRawByteBase = 0xF700;

// One conversion descriptor per direction and thread, opened once: opening one costs
// more than converting a short name or value.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
        }
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much of `in` as it can, appending to `out`; returns how many input
    // bytes were consumed (all of them unless iconv refused a sequence there).
    std::size_t convert(std::string_view in, std::string& out) {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char buf[1024];
        while (srcLeft > 0) {
            char* dst = buf;
            std::size_t dstLeft = sizeof buf;
            const std::size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            const int err = errno;
            out.append(buf, static_cast<std::size_t>(dst - buf));
            if (rc == static_cast<std::size_t>(-1) && err != E2BIG) {
                break;
            }
        }
        return in.size() - srcLeft;
    }

private:
    iconv_t m_cd;
};

Converter& decoder() {
    thread_local Converter c("UTF-8", "CP932");
    return c;
}

Converter& encoder() {
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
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

}  // namespace

std::string decode(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        pos += decoder().convert(bytes.substr(pos), out);
        if (pos < bytes.size()) {
            // iconv refused the sequence starting here: keep its first byte as a raw
            // byte and go on with the next one, which may start a valid character.
            appendUtf8(out, kRawByteBase + static_cast<unsigned char>(bytes[pos]));
            ++pos;
        }
    }
    return out;
}

std::optional<std::string> encode(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t runStart = 0;
    std::size_t pos = 0;
    // Runs of ordinary characters go to iconv in one piece; the raw-byte characters
    // between them are written back as the bytes they stand for.
    const auto convertRun = [&](std::size_t end) {
        const std::string_view run = utf8.substr(runStart, end - runStart);
        return encoder().convert(run, out) == run.size();
    };
    while (pos < utf8.size()) {
        char32_t cp = 0;
        const std::size_t len = readUtf8(utf8, pos, cp);
        if (len == 0) {
            return std::nullopt;
        }
        if (cp >= kRawByteBase && cp <= kRawByteBase + 0xFF) {
            if (!convertRun(pos)) {
                return std::nullopt;
            }
            out += static_cast<char>(cp - kRawByteBase);
            runStart = pos + len;
        }
        pos += len;
    }
    if (!convertRun(utf8.size())) {
        return std::nullopt;
    }
    return out;
}

bool canEncode(std::string_view utf8) {
    return encode(utf8).has_value();
}

}  // namespace cp932
