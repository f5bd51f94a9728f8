#include "base/number_text.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace {

// The width counts the minus sign as well: "-5" has two characters, so a width of 4 adds two
// zeros. A width of zero or less adds nothing.
TEST(NumberText, PadNumberFillsInFrontOfTheWholeText) {
    const struct {
        std::int32_t number;
        std::int32_t width;
        char fill;
        const char* expected;
    } cases[] = {
        {7, 5, '0', "00007"},
        {123456, 5, '0', "123456"},  // wider than the width: never cut
        {-5, 4, '0', "00-5"},        // the fill goes before the minus sign
        {42, 0, '*', "42"},
        {42, -3, '*', "42"},
        {0, 1, '0', "0"},
        {INT32_MIN, 13, ' ', "  -2147483648"},
        {INT32_MAX, 10, '0', "2147483647"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << " width " << c.width);
        EXPECT_EQ(PadNumber(c.number, c.width, c.fill), c.expected);
    }
    EXPECT_EQ(ZeroPad(7, 5), "00007");
    EXPECT_EQ(ZeroPad(-5, 4), "00-5");
}

// Every non-zero integer tried reads as true, but true is written as 1, so a 5 does not survive
// the way there and back.
TEST(NumberText, BooleansAsIntegers) {
    EXPECT_EQ(BoolToInt(true), 1);
    EXPECT_EQ(BoolToInt(false), 0);
    EXPECT_FALSE(IntToBool(0));
    for (std::int32_t i : {1, 5, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_TRUE(IntToBool(i)) << i;
    }
}

TEST(NumberText, RightsNoticeNamesTheYears) {
    const std::string holder = RightsHolderName;
    EXPECT_EQ(holder, "plaudex developers");
    // A start year other than 2006 makes a range; 2006 stands alone.
    EXPECT_EQ(RightsNoticeText("2005"), "Copyright (C) 2005-2006 plaudex developers");
    EXPECT_EQ(RightsNoticeText("2006"), "Copyright (C) 2006 plaudex developers");
    // An exact text comparison: anything but "2006" itself is a start year.
    EXPECT_EQ(RightsNoticeText("2006 "), "Copyright (C) 2006 -2006 plaudex developers");
}

}  // namespace
