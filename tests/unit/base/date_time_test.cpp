/*
 * Checks the conversions between three forms of a moment: a TDateTime in days, a 64-bit
 * millisecond count whose day 1 is 0001/01/01, and text such as 2006/08/18 09:05:03. Later tests
 * place moments in days that begin at a chosen hour, and read the current time through a
 * replaceable clock. That clock is shared state: installClock makes NowText and currentClock use
 * the given object, and the ClockTest fixture puts the system clock back after each test. Expected
 * values are mostly fixed constants, so a shift of the scale shows up directly.
 */
#include "base/date_time.h"

#include <cstdint>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

#include "base/clock.h"

namespace {

// Day 732,541 of the scale times 86,400,000 ms, plus 32,703,000 ms for 09:05:03.
constexpr std::int64_t k18Aug2006_090503 = 63'291'575'103'000;
// TDateTime 0.0 falls on day 693,594 of the millisecond scale, so this is 693,594 * 86,400,000.
constexpr std::int64_t kZeroDateTime = 59'926'521'600'000;  // 1899/12/30 00:00:00

// The whole part picks the day and the fraction is added forward even for negative values: -1.5 is
// day -1 plus twelve hours, not day -1 minus twelve. Fractions over 2048 are exact in binary, so
// those two rows are true halves and pin the rounding to even.
TEST(DateTime, DateTimeToMSecsFollowsTheDayNumberScale) {
    const struct {
        TDateTime value;
        std::int64_t msecs;
    } cases[] = {
        {0.0, kZeroDateTime},
        {38947.0 + 32703.0 / 86400.0, k18Aug2006_090503},
        {-1.5, kZeroDateTime - MSecsPerDay + MSecsPerDay / 2},  // fraction counts forward
        {-693593.0, MSecsPerDay},                               // 0001/01/01 00:00
        {1.0 / 2048, kZeroDateTime + 42188},                    // 42187.5 to even
        {3.0 / 2048, kZeroDateTime + 126562},                   // 126562.5 to even
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(DateTimeToMSecs(c.value), c.msecs);
    }
}

// The lowest accepted count is MSecsPerDay, the start of day 1; anything below it throws.
TEST(DateTime, ValuesBeforeYearOneAreNoTimeStamps) {
    try {
        DateTimeToMSecs(-693594.25);
        FAIL() << "no error";
    } catch (const ConvertError& e) {
        // The message holds the day number and the milliseconds within the day: -693594 lands on
        // day 0, and a quarter of a day is 21,600,000 ms.
        EXPECT_STREQ(e.what(), "'0.21600000' は正しいタイムスタンプではありません");
    }
    EXPECT_THROW(MSecsToDateTimeText(MSecsPerDay - 1), ConvertError);
    EXPECT_THROW(MSecsToDateTimeText(-1), ConvertError);
}

TEST(DateTime, MSecsToDateTimeTextWritesTheFullForm) {
    const struct {
        std::int64_t msecs;
        const char* text;
    } cases[] = {
        {kZeroDateTime, "1899/12/30 00:00:00"},  // midnight still has its time part
        {k18Aug2006_090503, "2006/08/18 09:05:03"},
        {k18Aug2006_090503 + 999, "2006/08/18 09:05:03"},  // milliseconds dropped
        {MSecsPerDay, "0001/01/01 00:00:00"},
        {DateTimeTextToMSecs("2004/02/29 23:59:59") + 1000, "2004/03/01 00:00:00"},
        {DateTimeTextToMSecs("9999/12/31 23:59:59"), "9999/12/31 23:59:59"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MSecsToDateTimeText(c.msecs), c.text);
    }
    // The way back must give the same split for negative values, so noon on the day before the
    // zero date is -1.5, not -0.5.
    EXPECT_EQ(MSecsToDateTime(kZeroDateTime), 0.0);
    EXPECT_EQ(MSecsToDateTime(kZeroDateTime - MSecsPerDay + MSecsPerDay / 2), -1.5);
    // Compared in milliseconds because 32703/86400 has no exact double; rounding on the way back
    // must absorb the difference.
    EXPECT_EQ(DateTimeToMSecs(MSecsToDateTime(k18Aug2006_090503)), k18Aug2006_090503);
}

// Month, day and time fields may have one digit, and seconds or the whole time may be left out and
// count as zero. The year needs four digits, and nothing may precede or follow the text, not even
// a space. 2000 is a leap year and 1900 is not.
TEST(DateTime, TextToMSecsAcceptsOurFormOnly) {
    const struct {
        const char* text;
        std::int64_t msecs;
    } valid[] = {
        {"2006/08/18 09:05:03", k18Aug2006_090503},
        {"2006/8/18 9:5:3", k18Aug2006_090503},
        {"2006/08/18 09:05", k18Aug2006_090503 - 3000},
        {"2006/08/18", k18Aug2006_090503 - 32'703'000},
        {"1899/12/30 00:00:00", kZeroDateTime},
        {"2000/02/29 00:00:00", DateTimeToMSecs(36585.0)},
    };
    for (const auto& c : valid) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DateTimeTextToMSecs(c.text), c.msecs);
    }
    for (const char* text :
         {"", "garbage", "2006/13/01 00:00:00", "2006/02/30 00:00:00", "1900/02/29 00:00:00",
          "2006/08/18 25:00:00", "2006/08/18 09:60:00", "2006/08/18 09:05:03x",
          " 2006/08/18 09:05:03", "06/08/18 09:05:03", "2006/08/18 ", "0000/01/01 00:00:00",
          "2006-08-18 09:05:03", "2006/008/18 09:05:03"}) {
        SCOPED_TRACE(text);
        try {
            DateTimeTextToMSecs(text);
            ADD_FAILURE() << "accepted";
        } catch (const ConvertError& e) {
            // The error quotes the input unchanged, even when it is empty.
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(text) + "' は正しい日付と時刻ではありません");
        }
    }
}

class ClockTest : public testing::Test {
protected:
    // Tests install clocks that live on their own stack, so the pointer must not stay installed
    // for the next test. TearDown also runs when a test stops early on a fatal failure.
    void TearDown() override { installClock(nullptr); }
};

TEST_F(ClockTest, NowTextReadsTheInstalledClock) {
    FixedClock clock({2006, 8, 18, 9, 5, 3, 999});
    installClock(&clock);
    EXPECT_EQ(NowText(), "2006/08/18 09:05:03");
    // Changing the clock after installing it must show at once, since the installed object itself
    // is read. Year 5 also checks that years are padded to four digits.
    clock.set({5, 1, 2, 3, 4, 5, 0});
    EXPECT_EQ(NowText(), "0005/01/02 03:04:05");
}

// Advancing has to carry through every field: 500 ms added to 23:59:59.500 on 31 December reaches
// the next year, and 168 hours is seven days.
TEST_F(ClockTest, FixedClockCarriesAcrossTheCalendar) {
    const struct {
        LocalTime from;
        std::int64_t by;
        const char* to;
    } cases[] = {
        {{2006, 12, 31, 23, 59, 59, 500}, 500, "2007/01/01 00:00:00"},
        {{2004, 2, 28, 12, 0, 0, 0}, 24 * MSecsPerHour, "2004/02/29 12:00:00"},
        {{2005, 2, 28, 12, 0, 0, 0}, 24 * MSecsPerHour, "2005/03/01 12:00:00"},
        {{2000, 1, 1, 0, 0, 0, 0}, -1, "1999/12/31 23:59:59"},
        {{2006, 8, 18, 9, 5, 3, 0}, 168 * MSecsPerHour, "2006/08/25 09:05:03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        FixedClock clock(c.from);
        installClock(&clock);
        clock.advance(c.by);
        EXPECT_EQ(NowText(), c.to);
    }
    // NowText drops milliseconds, so the borrow of -1 ms is read from the clock directly; it need
    // not be installed.
    FixedClock clock({2000, 1, 1, 0, 0, 0, 0});
    clock.advance(-1);
    EXPECT_EQ(clock.now().millisecond, 999);
}

// The person's day: which one a moment belongs to, and when each starts.
TEST(DateTime, TheDayStartsAtTheHourGiven) {
    const struct {
        const char* moment;
        int dayStartHour;
        const char* dayStarted;
    } cases[] = {
        {"2006/08/18 00:00:00", 0, "2006/08/18 00:00:00"},
        {"2006/08/18 23:59:59", 0, "2006/08/18 00:00:00"},
        {"2006/08/18 03:59:59", 4, "2006/08/17 04:00:00"},
        {"2006/08/18 04:00:00", 4, "2006/08/18 04:00:00"},
        {"2006/08/18 22:59:59", 23, "2006/08/17 23:00:00"},
        {"2006/03/01 01:00:00", 6, "2006/02/28 06:00:00"},
        {"2008/03/01 01:00:00", 6, "2008/02/29 06:00:00"},
        {"2007/01/01 05:00:00", 6, "2006/12/31 06:00:00"},
        // Not an hour of the day: midnight.
        {"2006/08/18 03:00:00", 24, "2006/08/18 00:00:00"},
        {"2006/08/18 03:00:00", -4, "2006/08/18 00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.moment) + " from " + std::to_string(c.dayStartHour));
        const std::int64_t moment = DateTimeTextToMSecs(c.moment);
        const std::int64_t day = DayNumberOf(moment, c.dayStartHour);
        const std::int64_t started = DayStartOf(day, c.dayStartHour);
        // The start must be the first millisecond of its day: it maps back to the same day number,
        // and one millisecond earlier maps to the previous one.
        EXPECT_EQ(day, DayNumberOf(started, c.dayStartHour));
        EXPECT_EQ(DayNumberOf(started - 1, c.dayStartHour), day - 1);
        EXPECT_EQ(MSecsToDateTimeText(started), c.dayStarted);
    }
    // The small hours of the scale's first date belong to a day before it, not to day 1.
    EXPECT_EQ(DayNumberOf(MSecsPerDay + 5 * MSecsPerHour, 6), 0);
    EXPECT_EQ(DayNumberOf(MSecsPerDay + 6 * MSecsPerHour, 6), 1);
}

// The clock is read between two calls to std::time, so its second must lie between theirs even if
// a second passes during the test.
TEST_F(ClockTest, SystemClockIsTheLocalTime) {
    installClock(nullptr);
    const std::time_t before = std::time(nullptr);
    const LocalTime now = currentClock().now();
    const std::time_t after = std::time(nullptr);
    // std::localtime is the one both systems have; the test runs on one thread.
    const std::tm lo = *std::localtime(&before);
    // std::localtime may reuse one static buffer, so the first result is copied out before this
    // second call.
    const std::tm hi = *std::localtime(&after);
    // Packs the fields into one number that sorts by time. The factors 13 and 32 exceed the
    // largest month and day, so a smaller field cannot spill into a larger one.
    const auto key = [](int y, int mo, int d, int h, int mi, int s) {
        return ((((std::int64_t{y} * 13 + mo) * 32 + d) * 24 + h) * 60 + mi) * 60 + s;
    };
    const std::int64_t k = key(now.year, now.month, now.day, now.hour, now.minute, now.second);
    EXPECT_GE(k,
              key(lo.tm_year + 1900, lo.tm_mon + 1, lo.tm_mday, lo.tm_hour, lo.tm_min, lo.tm_sec));
    EXPECT_LE(k,
              key(hi.tm_year + 1900, hi.tm_mon + 1, hi.tm_mday, hi.tm_hour, hi.tm_min, hi.tm_sec));
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LE(now.millisecond, 999);
}

}  // namespace
