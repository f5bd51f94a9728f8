#include "base/cp932.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Pairs that must convert both ways exactly, in particular the ones whose trail byte is
// an ASCII character, and what Windows maps differently from plain Shift-JIS.
TEST(Cp932, RoundTripsTheCharactersOurFilesHold) {
    const struct {
        const char* utf8;
        const char* bytes;
    } cases[] = {
        {"plain ASCII \\ ~ [ ] = ;", "plain ASCII \\ ~ [ ] = ;"},  // 0x5C and 0x7E stay ASCII
        {"ｱｲﾟ｡", "\xB1\xB2\xDF\xA1"},                              // half-width katakana
        {"ソ", "\x83\x5C"},
        {"ゾ", "\x83\x5D"},
        {"ー", "\x81\x5B"},
        {"ア", "\x83\x41"},
        {"ヂ", "\x83\x61"},
        {"①", "\x87\x40"},   // NEC special characters
        {"ⅰ", "\xFA\x40"},   // IBM extensions
        {"～", "\x81\x60"},  // full-width tilde U+FF5E, as Windows has it
        {"＼", "\x81\x5F"},
        {"\xEE\x80\x80", "\xF0\x40"},  // user-defined area, U+E000
        {"日本語の値", "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x92\x6C"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(cp932::decode(c.bytes), c.utf8);
        EXPECT_EQ(cp932::encode(c.utf8), std::optional<std::string>(c.bytes));
    }
}

TEST(Cp932, UndefinedBytesSurviveDecodeAndEncode) {
    const struct {
        std::string bytes;
        const char* utf8;
    } cases[] = {
        {"\x80", "\xEF\x9E\x80"},  // U+F780
        {"a\xFF"
         "b",
         "a\xEF\x9F\xBF"
         "b"},                          // U+F7FF
        {"\x81\x20", "\xEF\x9E\x81 "},  // bad trail: lead alone
        {"x\x83", "x\xEF\x9E\x83"},     // lead at the end
        {"\x83\x5C\xFD\x83\x41", "ソ\xEF\x9F\xBDア"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(cp932::decode(c.bytes), c.utf8);
        EXPECT_EQ(cp932::encode(c.utf8), std::optional<std::string>(c.bytes));
    }
}

// CP932 holds these characters twice. Their other codes must come back as the bytes
// they were read as (or a name read from a file would be written as another name),
// while the characters themselves are written as their usual code.
TEST(Cp932, DuplicateCodesComeBackAsTheirOwnBytes) {
    const struct {
        std::string bytes;
        const char* rawBytes;
        const char* utf8;
        std::string usualBytes;
    } cases[] = {
        {"\x87\x90", "\xEF\x9E\x87\xEF\x9E\x90", "≒", "\x81\xE0"},   // NEC row 13 copy of JIS
        {"\xED\x40", "\xEF\x9F\xAD\xEF\x9D\x80", "纊", "\xFA\x5C"},  // NEC copy of IBM
        {"\xEE\xE0", "\xEF\x9F\xAE\xEF\x9F\xA0", "髙", "\xFB\xFC"},
        {"\xEE\xF9", "\xEF\x9F\xAE\xEF\x9F\xB9", "￢", "\x81\xCA"},
        {"\xFA\x4A", "\xEF\x9F\xBA\xEF\x9D\x8A", "Ⅰ", "\x87\x54"},   // IBM copy of NEC
        {"\xFA\x54", "\xEF\x9F\xBA\xEF\x9D\x94", "￢", "\x81\xCA"},  // IBM copy of JIS
        {"\xFA\x5B", "\xEF\x9F\xBA\xEF\x9D\x9B", "∵", "\x81\xE6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(cp932::decode(c.bytes), c.rawBytes);
        EXPECT_EQ(cp932::encode(c.rawBytes), c.bytes);
        EXPECT_EQ(cp932::encode(c.utf8), c.usualBytes);
        EXPECT_EQ(cp932::decode(c.usualBytes), c.utf8);
        // Inside a text: a trail byte never starts a character of its own.
        EXPECT_EQ(cp932::encode(cp932::decode("a" + c.bytes + "\x83\x5C")),
                  "a" + c.bytes + "\x83\x5C");
    }
}

// Whatever a file holds is written back unchanged, for every byte and every pair.
TEST(Cp932, EveryOneAndTwoByteSequenceRoundTrips) {
    for (int first = 0; first < 0x100; ++first) {
        const std::string one(1, static_cast<char>(first));
        ASSERT_EQ(cp932::encode(cp932::decode(one)), one) << "byte " << first;
        for (int second = 0; second < 0x100; ++second) {
            const std::string two = one + static_cast<char>(second);
            ASSERT_EQ(cp932::encode(cp932::decode(two)), two) << "bytes " << first << " " << second;
        }
    }
}

// Characters that Unicode holds twice and CP932 once are written one way only, as
// Linux has always written them.
TEST(Cp932, WritesLookAlikesAsTheirCp932Character) {
    const struct {
        const char* utf8;
        const char* bytes;
    } cases[] = {
        {"¥", "\x5C"},     {"‾", "\x7E"},     {"〜", "\x81\x60"},
        {"‖", "\x81\x61"}, {"−", "\x81\x7C"}, {"¢", "\x81\x91"},
        {"£", "\x81\x92"}, {"¬", "\x81\xCA"}, {"—", "\x81\x5C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(cp932::encode(c.utf8), std::optional<std::string>(c.bytes));
        EXPECT_NE(cp932::decode(c.bytes), c.utf8);
    }
}

TEST(Cp932, RefusesWhatCannotBeStored) {
    // U+E0041 is a language tag, which glibc used to drop without a word.
    for (const char* utf8 : {"😀", "a•b", "\xC3\x28", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                             "\xE3\x81", "a\xF3\xA0\x81\x81"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(utf8)));
        EXPECT_EQ(cp932::encode(utf8), std::nullopt);
        EXPECT_FALSE(cp932::canEncode(utf8));
    }
    EXPECT_TRUE(cp932::canEncode("ソース"));
}

TEST(Cp932, LongTextsConvertWhole) {
    // Longer than any internal buffer, with a raw byte in the middle of it.
    std::string utf8;
    std::string bytes;
    for (int i = 0; i < 3000; ++i) {
        utf8 += i == 1500 ? "\xEF\x9E\x80" : "ソ";
        bytes += i == 1500 ? "\x80" : "\x83\x5C";
    }
    EXPECT_EQ(cp932::decode(bytes), utf8);
    EXPECT_EQ(cp932::encode(utf8), bytes);
}

}  // namespace
