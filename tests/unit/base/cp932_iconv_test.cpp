// Our CP932 table against glibc's iconv, from which it was made: Linux must read and
// write the same bytes as before the table replaced iconv. Windows has no iconv, so
// this file is built on Linux only.

#include <cerrno>
#include <cstdint>
#include <gtest/gtest.h>
#include <iconv.h>
#include <optional>
#include <string>

#include "base/cp932.h"

namespace {

class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) {
            iconv_close(m_cd);
        }
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // All of `in` converted, or nothing when iconv refuses any of it.
    std::optional<std::string> convert(const std::string& in) {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char buf[64];
        char* dst = buf;
        std::size_t dstLeft = sizeof buf;
        if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) ||
            srcLeft != 0) {
            return std::nullopt;
        }
        return std::string(buf, static_cast<std::size_t>(dst - buf));
    }

private:
    iconv_t m_cd;
};

std::string utf8Of(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::string rawByte(unsigned char b) {
    return utf8Of(0xF700 + b);
}

class Cp932AgainstIconv : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_decoder.ok() && m_encoder.ok()) << "glibc has no CP932 converter";
    }

    // What the program has always read from one byte standing alone.
    std::string single(unsigned char b) {
        return m_decoder.convert(std::string(1, static_cast<char>(b))).value_or(rawByte(b));
    }

    Iconv m_decoder{"UTF-8", "CP932"};
    Iconv m_encoder{"CP932", "UTF-8"};
};

TEST_F(Cp932AgainstIconv, DecodesEveryByteAndPairAlike) {
    for (int b = 0; b < 0x100; ++b) {
        ASSERT_EQ(cp932::decode(std::string(1, static_cast<char>(b))), single(b)) << "byte " << b;
    }
    int duplicates = 0;
    for (int first = 0; first < 0x100; ++first) {
        for (int second = 0; second < 0x100; ++second) {
            const std::string bytes{static_cast<char>(first), static_cast<char>(second)};
            const std::optional<std::string> whole = m_decoder.convert(bytes);
            std::string expected;
            if (!whole) {
                // Refused: the first byte is kept raw and the second read on its own.
                expected = single(first) + single(second);
            } else if (cp932::isLeadByte(first) && m_encoder.convert(*whole) != bytes) {
                // One character that iconv writes as another code.
                expected = rawByte(first) + rawByte(second);
                ++duplicates;
            } else {
                expected = *whole;
            }
            ASSERT_EQ(cp932::decode(bytes), expected) << "bytes " << first << " " << second;
        }
    }
    // NEC row 13, the NEC-selected IBM rows ED-EE and the IBM rows FA-FC overlap.
    EXPECT_GT(duplicates, 300);
}

TEST_F(Cp932AgainstIconv, EncodesEveryCharacterAlike) {
    for (char32_t cp = 0; cp <= 0xFFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        const std::string text = utf8Of(cp);
        const std::optional<std::string> expected =
            cp >= 0xF700 && cp <= 0xF7FF ? std::string(1, static_cast<char>(cp - 0xF700))
                                         : m_encoder.convert(text);
        ASSERT_EQ(cp932::encode(text), expected) << "U+" << std::hex << std::uint32_t(cp);
    }
}

}  // namespace
