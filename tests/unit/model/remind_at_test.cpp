/*
 * Checks the reading and writing of reminder settings: times of day, weekdays, and the schedule
 * made from both. Parsing tells an empty value from an invalid one, since an empty time switches
 * the reminder off while empty days mean every day. Most tests feed the parsed value back to the
 * formatter, so they pin the normal form too: sorted, without duplicates. The last test covers the
 * warnings for invalid values, which must stay on one line whatever the value holds.
 */
#include "model/remind_at.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/date_time.h"

namespace {

// Each value holds at most one time, so the shape and range of a single entry are tested apart
// from lists.
TEST(RemindAt, ReadsOnlyTwoDigitHoursAndMinutesOfTheDay) {
    struct Case {
        std::string value;
        RemindAtValue::Kind kind;
        // Compared only when kind is On; other rows leave it empty.
        ReminderTime time;
    };
    using K = RemindAtValue::Kind;
    // The range ends at 23:59, so 24:00 is Invalid rather than midnight. Both numbers need two
    // digits, which rules out 9:30 and 09:5.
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
        // Blanks around it, which the file's reader takes away anyway.
        {" 09:30", K::On, {9, 30}},
        {"09:30 ", K::On, {9, 30}},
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
        if (c.kind == K::On) {
            // Comparing the whole vector also proves that exactly one time was read.
            EXPECT_EQ(parsed.times, std::vector<ReminderTime>{c.time});
        }
    }
}

// These values are already in normal form, so reading and writing must return them unchanged.
TEST(RemindAt, WritesWhatItReads) {
    for (const char* value : {"00:00", "07:08", "12:30", "23:59"}) {
        SCOPED_TRACE(value);
        const RemindAtValue parsed = ParseRemindAt(value);
        ASSERT_EQ(parsed.kind, RemindAtValue::Kind::On);
        EXPECT_EQ(FormatRemindAt(parsed.times), value);
    }
}

TEST(RemindAt, ReadsSeveralTimesInTheClocksOrderEachOnce) {
    struct Case {
        std::string value;
        // The times as the form writes them back; empty: Invalid.
        std::string written;
    };
    // One bad entry spoils the whole value: 08:00,25:00 is Invalid and does not keep 08:00. An
    // empty entry counts as bad, also after a trailing comma.
    const Case cases[] = {
        {"08:00,21:00", "08:00,21:00"},
        {"21:00,08:00", "08:00,21:00"},
        {"08:00, 21:00", "08:00,21:00"},
        {"21:00,21:00", "21:00"},
        {"08:00,", ""},
        {",08:00", ""},
        {"08:00,,21:00", ""},
        {"08:00;21:00", ""},
        {"08:00,25:00", ""},
        {"08:00 21:00", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("RemindAt=" + c.value);
        const RemindAtValue parsed = ParseRemindAt(c.value);
        if (c.written.empty()) {
            EXPECT_EQ(parsed.kind, RemindAtValue::Kind::Invalid);
        } else {
            ASSERT_EQ(parsed.kind, RemindAtValue::Kind::On);
            EXPECT_EQ(FormatRemindAt(parsed.times), c.written);
        }
    }
    // A day of times is a plan; a hand edit of thousands is not.
    std::string many = "00:00";
    // Adds 01:00 to 23:00 to the 00:00 above, giving 24 different times.
    for (int hour = 1; hour < 24; ++hour) {
        many += "," + FormatRemindAt(ReminderTime{hour, 0});
    }
    EXPECT_EQ(ParseRemindAt(many).times.size(), 24u);
    // The 25th time makes the value Invalid; it is not cut down to the first 24.
    EXPECT_EQ(ParseRemindAt(many + ",23:30").kind, RemindAtValue::Kind::Invalid);
    EXPECT_EQ(ParseRemindAt(std::string(100000, ',')).kind, RemindAtValue::Kind::Invalid);
}

TEST(RemindDays, ReadsEnglishDayNamesInAnyOrderAndWritesThemInTheWeeks) {
    struct Case {
        std::string value;
        RemindDaysValue::Kind kind;
        std::string written;
    };
    using K = RemindDaysValue::Kind;
    // All seven days parse as Some but are written as an empty value, which reads back as Every;
    // the kind changes on the way, the meaning does not.
    const Case cases[] = {
        {"", K::Every, ""},
        {"Mon,Wed,Fri", K::Some, "Mon,Wed,Fri"},
        {"Fri,Mon,Wed", K::Some, "Mon,Wed,Fri"},
        {"fri, MON", K::Some, "Mon,Fri"},
        {"Sun,Sun", K::Some, "Sun"},
        {"Mon,Tue,Wed,Thu,Fri,Sat,Sun", K::Some, ""},
        {"Monday", K::Invalid, ""},
        {"Mon,,Fri", K::Invalid, ""},
        {"Mon,", K::Invalid, ""},
        {"月,水", K::Invalid, ""},
        {"weekdays", K::Invalid, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("RemindDays=" + c.value);
        const RemindDaysValue parsed = ParseRemindDays(c.value);
        EXPECT_EQ(parsed.kind, c.kind);
        // Every is formatted as well, so its days must also come out as an empty text.
        if (c.kind != K::Invalid) {
            EXPECT_EQ(FormatRemindDays(parsed.days), c.written);
        }
    }
}

// The schedule is on only if the time is valid and not empty and the days are valid. A misspelt
// day therefore silences the reminder instead of widening it to every day.
TEST(RemindDays, AnInvalidValueOfEitherKeyMeansNoReminder) {
    EXPECT_TRUE(ScheduleOf("08:00", "").on());
    EXPECT_TRUE(ScheduleOf("08:00", "Sat").on());
    EXPECT_FALSE(ScheduleOf("08:00", "Caturday").on());
    EXPECT_FALSE(ScheduleOf("8 o'clock", "Sat").on());
    EXPECT_FALSE(ScheduleOf("", "Sat").on());
    // 18 August 2006 was a Friday; day 1, 1 January of year 1, a Monday.
    EXPECT_EQ(WeekdayName(WeekdayOfDay(DayNumberOf(LocalTimeToMSecs({2006, 8, 18, 12, 0, 0, 0})))),
              "Fri");
    // Weekdays count from 0 for Monday, while day numbers start at 1.
    EXPECT_EQ(WeekdayOfDay(1), 0);
}

TEST(RemindAt, TheWarningIsOneLineNamingTheSectionAndTheValue) {
    const std::string warning = InvalidRemindAtWarning("散歩", "25:99");
    EXPECT_NE(warning.find("散歩"), std::string::npos);
    EXPECT_NE(warning.find("\"25:99\""), std::string::npos);
    EXPECT_EQ(warning.find('\n'), std::string::npos);
    // A value with a line break or an escape sequence stays on the one line, visibly.
    const std::string odd = InvalidRemindAtWarning("読\r書", "9\n\x1b[2J");
    // Control bytes must appear as visible text: a line feed becomes the four characters \x0a,
    // while the Japanese characters around it stay as they are.
    EXPECT_EQ(odd.find('\n'), std::string::npos);
    EXPECT_EQ(odd.find('\x1b'), std::string::npos);
    EXPECT_NE(odd.find("\"9\\x0a\\x1b[2J\""), std::string::npos);
    // The section name is escaped like the value, here a carriage return as \x0d.
    EXPECT_NE(odd.find("[読\\x0d書]"), std::string::npos);
    const std::string days = InvalidRemindDaysWarning("散歩", "Mon\n\x1b[2J");
    EXPECT_EQ(days.find('\n'), std::string::npos);
    EXPECT_EQ(days.find('\x1b'), std::string::npos);
    // The days warning names its key, so it can be told from the one about times.
    EXPECT_NE(days.find("RemindDays=\"Mon\\x0a\\x1b[2J\""), std::string::npos) << days;
}

}  // namespace
