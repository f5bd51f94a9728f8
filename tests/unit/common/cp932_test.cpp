#include "common/cp932.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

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

TEST(Cp932, RefusesWhatCannotBeStored) {
    for (const char* utf8 :
         {"😀", "a•b", "\xC3\x28", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE3\x81"}) {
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
