/*
 * Checks the reading and writing of a reminder time and the warning for a value that can't be
 * read. Reading sorts a text into off, on or invalid, and a time goes with it just for on; writing
 * turns that time back into the same text.
 */
#include "model/remind_at.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// An empty value means off and isn't an error. Anything else must be two digits, a colon and two
// digits, from 00:00 to 23:59, with no blanks around it.
TEST(RemindAt, ReadsOnlyTwoDigitHoursAndMinutesOfTheDay) {
    struct Case {
        std::string value;
        RemindAtValue::Kind kind;
        ReminderTime time;
    };
    using K = RemindAtValue::Kind;
    const Case cases[] = {
        {"", K::Off, {}},
        {"00:00", K::On, {0, 0}},
        {"09:05", K::On, {9, 5}},
        {"23:59", K::On, {23, 59}},
        {"24:00", K::Invalid, {}},
        {"25:99", K::Invalid, {}},
        {"12:60", K::Invalid, {}},
        {"9:30", K::Invalid, {}},
        {"09:5", K::Invalid, {}},
        {"0930", K::Invalid, {}},
        {"09-30", K::Invalid, {}},
        {" 09:30", K::Invalid, {}},
        {"09:30 ", K::Invalid, {}},
        {"09:30:00", K::Invalid, {}},
        {"-1:30", K::Invalid, {}},
        {"ab:cd", K::Invalid, {}},
        {"morning", K::Invalid, {}},
        {"\xef\xbc\x90\xef\xbc\x99:30", K::Invalid, {}},  // full-width digits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("RemindAt=" + c.value);
        const RemindAtValue parsed = ParseRemindAt(c.value);
        EXPECT_EQ(parsed.kind, c.kind);
        // The other kinds carry no meaningful time, so it is not compared for them.
        if (c.kind == K::On) {
            EXPECT_EQ(parsed.time, c.time);
        }
    }
}

// Leading zeros must survive: "07:08" is read as 7 and 8 and written as "07:08" again, a form the
// reader accepts.
TEST(RemindAt, WritesWhatItReads) {
    for (const char* value : {"00:00", "07:08", "12:30", "23:59"}) {
        SCOPED_TRACE(value);
        const RemindAtValue parsed = ParseRemindAt(value);
        ASSERT_EQ(parsed.kind, RemindAtValue::Kind::On);
        EXPECT_EQ(FormatRemindAt(parsed.time), value);
    }
}

TEST(RemindAt, TheWarningIsOneLineNamingTheSectionAndTheValue) {
    const std::string warning = InvalidRemindAtWarning("散歩", "25:99");
    EXPECT_NE(warning.find("散歩"), std::string::npos);
    EXPECT_NE(warning.find("\"25:99\""), std::string::npos);
    EXPECT_EQ(warning.find('\n'), std::string::npos);
    // A value with a line break or an escape sequence stays on the one line, visibly.
    const std::string odd = InvalidRemindAtWarning("読\r書", "9\n\x1b[2J");
    EXPECT_EQ(odd.find('\n'), std::string::npos);
    EXPECT_EQ(odd.find('\x1b'), std::string::npos);
    // A control character is written as \x and two hex digits, so the newline becomes \x0a, while
    // the printable "[2J" stays as it is.
    EXPECT_NE(odd.find("\"9\\x0a\\x1b[2J\""), std::string::npos);
    EXPECT_NE(odd.find("[読\\x0d書]"), std::string::npos);
}

}  // namespace
