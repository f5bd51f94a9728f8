/*
 * Checks the figures behind the report without building any files. Log lines are parsed one at a
 * time and added to a ReportTally, which sorts them into actions, days and hours; summarize then
 * turns one action into totals, periods and streaks as seen from a given day. That day is passed
 * in as a number, so no clock is involved. The cases concentrate on where calendars and logs are
 * awkward: leap days, year ends, undos, resets, lines out of order and days that start after
 * midnight.
 */
#include "report/tally.h"

#include <gtest/gtest.h>
#include <vector>

#include "support/test_files.h"

namespace {

// Feeds UTF-8 history lines of one action named "Run" ("C" count, "U" undo, "R" reset)
// into a tally.
ReportTally tallyOf(const std::vector<std::string>& lines, int dayStartHour = 0) {
    // Run is registered in slot 0, so it is the first action of the tally, and the tests can take
    // it with at(0).
    ReportTally tally({{sjis("Run"), ""}}, dayStartHour);
    for (const std::string& line : lines) {
        const std::string bytes = sjis(line);
        const auto parsed = parseLogLine(bytes, tally.known());
        // An ASSERT would return from the function without a value, which GoogleTest allows only
        // in functions returning void. So the failure is recorded, the line is left out and the
        // rest is still added.
        EXPECT_TRUE(parsed.has_value()) << line;
        if (parsed) {
            tally.add(*parsed);
        }
    }
    return tally;
}

// The point values are the same for each date and need not continue from the line before: a second
// count starts from 0 again. Each one is worth 5 points.
std::string count(const std::string& date) {
    return date + " 07:00:00 00000 => 00005 「Run」";
}
std::string undo(const std::string& date) {
    return date + " 09:00:00 00005 => 00000 「Run」";
}
// The points fall just as in an undo. Only the message after the name tells the two apart, and
// they must be tallied differently: an undo takes a count back, a reset does not.
std::string reset(const std::string& date) {
    return date + " 08:00:00 00005 => 00000 「Run」リセットしました。";
}

int day(int y, int m, int d) {
    return dayNumber(y, m, d);
}

// The expected result of one history as seen on the day today, which is a day number like those in
// the streaks. A Streak lists its length, first day and last day; an empty one stands for no
// streak.
struct StreakCase {
    const char* what;
    std::vector<std::string> lines;
    int today;
    std::int64_t total, todayCounts, week, month;
    Streak current, best;
};

}  // namespace

TEST(Tally, CalendarArithmeticRoundTripsAndKnowsWeekdays) {
    // Converting to a date and back must give the same number at the first day of year 1, at the
    // Unix epoch, on a leap day and on the last day of a leap year.
    for (const int d : {day(1, 1, 1), day(1970, 1, 1), day(2000, 2, 29), day(2024, 12, 31)}) {
        const CivilDate c = civilDate(d);
        EXPECT_EQ(dayNumber(c.year, c.month, c.day), d);
    }
    // The day between them is 29 February, which 2023 lacks.
    EXPECT_EQ(day(2024, 3, 1) - day(2024, 2, 28), 2);
    EXPECT_EQ(day(2023, 3, 1) - day(2023, 2, 28), 1);
    // Weeks run from Monday as 0 to Sunday as 6, and the report's week figures start on that
    // Monday too.
    EXPECT_EQ(weekdayOf(day(2024, 3, 4)), 0);  // a Monday
    EXPECT_EQ(weekdayOf(day(2024, 3, 10)), 6);
    EXPECT_EQ(dateText(day(2024, 2, 29)), "2024/02/29");
}

TEST(Tally, StreaksAndPeriodsFollowTheLocalCalendar) {
    // The four numbers after today are the counts in total, today, this week and this month. In
    // the first case today is Friday, 1 March 2024: the week since Monday, 26 February holds all
    // three counts, the month just one. A streak that ended yesterday is still current, since
    // today's count may yet come; with no count yesterday either, there is none.
    const StreakCase cases[] = {
        {"across a leap day and a month end",
         {count("2024/02/28"), count("2024/02/29"), count("2024/03/01")},
         day(2024, 3, 1),
         3,
         1,
         3,
         1,
         {3, day(2024, 2, 28), day(2024, 3, 1)},
         {3, day(2024, 2, 28), day(2024, 3, 1)}},
        {"across a year end, still alive while today has no count yet",
         {count("2023/12/31"), count("2024/01/01")},
         day(2024, 1, 2),
         2,
         0,
         1,
         1,
         {2, day(2023, 12, 31), day(2024, 1, 1)},
         {2, day(2023, 12, 31), day(2024, 1, 1)}},
        {"a count undone the same day does not count",
         {count("2024/02/29"), count("2024/03/01"), undo("2024/03/01")},
         day(2024, 3, 1),
         1,
         0,
         1,
         0,
         {1, day(2024, 2, 29), day(2024, 2, 29)},
         {1, day(2024, 2, 29), day(2024, 2, 29)}},
        {"an undo the next day takes back the count it undoes",
         {count("2024/03/01"), undo("2024/03/02")},
         day(2024, 3, 2),
         0,
         0,
         0,
         0,
         {},
         {}},
        {"a reset does not break a streak",
         {count("2024/03/01"), count("2024/03/02"), reset("2024/03/02"), count("2024/03/03")},
         day(2024, 3, 3),
         3,
         1,
         3,
         3,
         {3, day(2024, 3, 1), day(2024, 3, 3)},
         {3, day(2024, 3, 1), day(2024, 3, 3)}},
        {"days without a count end a streak; the latest of equal ones is best",
         {count("2024/03/01"), count("2024/03/03")},
         day(2024, 3, 5),
         2,
         0,
         0,
         2,
         {},
         {1, day(2024, 3, 3), day(2024, 3, 3)}},
        {"a longer streak in the past stays the best",
         {count("2024/01/30"), count("2024/01/31"), count("2024/02/01"), count("2024/03/04"),
          count("2024/03/05")},
         day(2024, 3, 5),
         5,
         1,
         2,
         2,
         {2, day(2024, 3, 4), day(2024, 3, 5)},
         {3, day(2024, 1, 30), day(2024, 2, 1)}},
    };
    for (const StreakCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ReportTally tally = tallyOf(c.lines);
        const ActionSummary s = summarize(tally.actions().at(0), c.today);
        EXPECT_EQ(s.total.counts, c.total);
        // Each count adds 5 points, and an undone one takes its 5 back. A reset takes none away:
        // the history with a reset has 3 counts and still 15 points.
        EXPECT_EQ(s.total.points, c.total * 5);
        EXPECT_EQ(s.today.counts, c.todayCounts);
        EXPECT_EQ(s.week.counts, c.week);
        EXPECT_EQ(s.month.counts, c.month);
        EXPECT_EQ(s.current.days, c.current.days);
        EXPECT_EQ(s.best.days, c.best.days);
        // An empty streak has no dates to compare, so its length alone is checked.
        if (c.current.days > 0) {
            EXPECT_EQ(dateText(s.current.first), dateText(c.current.first));
            EXPECT_EQ(dateText(s.current.last), dateText(c.current.last));
        }
        if (c.best.days > 0) {
            EXPECT_EQ(dateText(s.best.first), dateText(c.best.first));
            EXPECT_EQ(dateText(s.best.last), dateText(c.best.last));
        }
    }
}

TEST(Tally, GoalsComeFromGoalLinesAndFromTheResetThatAnswersAnEmptyGoalMessage) {
    // On the 2nd, the reset bears the same time as the goal's count and starts from the same 5
    // points, so it is the answer to the goal message. On the 3rd, the reset comes an hour later
    // and starts from the 5 points the count had reached, so it is no goal.
    const ReportTally tally = tallyOf({
        "2024/03/01 07:00:00 00005 => 00010 「Run」やった",              // goal with a message
        "2024/03/02 07:00:00 00005 => 00010 「Run」",                    // goal, empty message ...
        "2024/03/02 07:00:00 00005 => 00000 「Run」リセットしました。",  // ... answered Yes
        "2024/03/03 07:00:00 00000 => 00005 「Run」",
        "2024/03/03 08:00:00 00005 => 00000 「Run」リセットしました。",  // reset from the form
        "2024/03/04 07:00:00 00005 => 00010 「Run」やった",
        "2024/03/04 07:00:00 00005 => 00000 「Run」リセットしました。",  // counted once
    });
    const ActionTally& run = tally.actions().at(0);
    // One each for the 1st, 2nd and 4th. The 4th has both signs of a goal, a message and a reset
    // at the same moment, and must not count twice.
    EXPECT_EQ(run.goals, 3);
    EXPECT_EQ(run.lastCountText(), "2024/03/04 07:00:00");
    // The reset on that Monday shares the hour with the count but adds nothing to the grid.
    EXPECT_EQ(run.hours(weekdayOf(day(2024, 3, 4)), 7), 1);
    EXPECT_EQ(tally.firstDate(), "2024/03/01");
    EXPECT_EQ(tally.lastDate(), "2024/03/04");
}

TEST(Tally, NamesAreActionsByTheirBytesRegisteredOnesFirst) {
    // Slot 0 is empty and must not become an action, yet it keeps its number: Run stays in slot 1.
    ReportTally tally({{"", ""}, {sjis("Run"), ""}, {sjis("Walk"), ""}});
    for (const std::string& name : {sjis("Other"), sjis("Walk"), std::string("Other\xFF")}) {
        // The line is put together from Shift_JIS bytes, with the brackets around the name written
        // as escapes, because a name ending in 0xFF is not valid UTF-8 text that could be
        // converted.
        const std::string bytes = "2024/03/01 07:00:00 00000 => 00005 \x81\x75" + name + "\x81\x76";
        tally.add(*parseLogLine(bytes));
    }
    // Run has no line at all and is listed all the same. The others follow in the order in which
    // the log first names them, and one differing byte is enough to make a separate action.
    ASSERT_EQ(tally.actions().size(), 4u);
    EXPECT_EQ(tally.actions()[0].nameBytes, "Run");
    EXPECT_EQ(tally.actions()[0].slot, 1);
    EXPECT_EQ(tally.actions()[1].nameBytes, "Walk");
    EXPECT_EQ(tally.actions()[1].days.size(), 1u);
    EXPECT_EQ(tally.actions()[2].nameBytes, "Other");
    // A slot of -1 marks a name that is not registered.
    EXPECT_EQ(tally.actions()[2].slot, -1);
    EXPECT_EQ(tally.actions()[3].nameBytes, "Other\xFF");
}

TEST(Tally, ARestoreLineIsReadButNamesNoAction) {
    // The restore line puts a time in the brackets where other lines have the action's name. Taken
    // as a name, it would show up as a second action.
    ReportTally tally = tallyOf(
        {count("2024/03/01"),
         "2024/03/02 08:00:00 00000 => 00000 「2024-03-01 07:00:00」のバックアップに戻しました。"});
    ASSERT_EQ(tally.actions().size(), 1u);
    EXPECT_EQ(tally.actions()[0].nameBytes, "Run");
    EXPECT_EQ(tally.skipped(), 0);
    EXPECT_EQ(totalOf(tally.actions()[0]).counts, 1);
}

TEST(Tally, LinesOutOfTimeOrderStillLandOnTheirDayAndHour) {
    // A clock set back, or lines of a copy whose clock was off: not in time order.
    const ReportTally tally = tallyOf({
        "2024/03/05 07:00:00 00000 => 00005 「Run」",
        "2024/03/03 22:00:00 00005 => 00010 「Run」",
        "2024/03/04 07:00:00 00010 => 00015 「Run」",
        "2024/03/03 07:00:00 00015 => 00020 「Run」",
        "2024/03/01 07:00:00 00020 => 00025 「Run」",
    });
    const ActionTally& run = tally.actions().at(0);
    std::vector<std::pair<int, int>> days;
    for (const DayTally& d : run.days) {
        days.emplace_back(d.day, d.counts);
    }
    // The days are kept in ascending order whatever the order of the lines, and the two lines of
    // the 3rd share one entry although another day's line stands between them.
    EXPECT_EQ(days, (std::vector<std::pair<int, int>>{{day(2024, 3, 1), 1},
                                                      {day(2024, 3, 3), 2},
                                                      {day(2024, 3, 4), 1},
                                                      {day(2024, 3, 5), 1}}));
    EXPECT_EQ(run.hours(weekdayOf(day(2024, 3, 3)), 7), 1);
    EXPECT_EQ(run.hours(weekdayOf(day(2024, 3, 3)), 22), 1);
    EXPECT_EQ(run.hours(weekdayOf(day(2024, 3, 5)), 7), 1);
    EXPECT_EQ(run.hours(weekdayOf(day(2024, 3, 5)), 8), 0);
    // The last count is the latest by its time, here the first line added, and not the line that
    // was added last.
    EXPECT_EQ(run.lastCountText(), "2024/03/05 07:00:00");
    EXPECT_EQ(totalOf(run).counts, 5);
    EXPECT_EQ(totalOf(run).points, 25);
}

// With the day starting at 04:00 a count in the small hours is the evening before's: on
// its day, in its streak, in its weekday's row of the grid (at its own clock hour).
TEST(Tally, TheSmallHoursBelongToTheDayBeforeWhenTheDayStartsLater) {
    const auto at = [](const char* stamp, int oldPoints) {
        // The log writes points with five digits. The subtraction is unsigned, so a number of more
        // than five digits would wrap round to a huge length; the largest value here is 25.
        const auto pad = [](int n) {
            std::string text = std::to_string(n);
            return std::string(5 - text.size(), '0') + text;
        };
        return std::string(stamp) + " " + pad(oldPoints) + " => " + pad(oldPoints + 5) + " 「Run」";
    };
    const std::vector<std::string> lines = {
        at("2024/03/01 22:00:00", 0),   // Friday evening
        at("2024/03/03 01:30:00", 5),   // Sunday 01:30: Saturday's, late
        at("2024/03/03 03:59:59", 10),  // still Saturday's
        at("2024/03/03 04:00:00", 15),  // Sunday's first moment
        at("2024/03/05 02:00:00", 20),  // Tuesday 02:00: Monday's
    };
    // The same five lines under two day starts. From midnight the days have gaps and each streak
    // is a single day; from 04:00 the two early counts of the 3rd move to the 2nd and the one of
    // the 5th to the 4th, which joins all days into one streak of 4.
    const struct {
        int dayStartHour;
        std::vector<std::pair<int, int>> days;  // day, counts
        Streak best;
        Streak current;  // on Tuesday 2024/03/05 at noon
    } cases[] = {
        {0,
         {{day(2024, 3, 1), 1}, {day(2024, 3, 3), 3}, {day(2024, 3, 5), 1}},
         {1, day(2024, 3, 5), day(2024, 3, 5)},
         {1, day(2024, 3, 5), day(2024, 3, 5)}},
        {4,
         {{day(2024, 3, 1), 1}, {day(2024, 3, 2), 2}, {day(2024, 3, 3), 1}, {day(2024, 3, 4), 1}},
         {4, day(2024, 3, 1), day(2024, 3, 4)},
         {4, day(2024, 3, 1), day(2024, 3, 4)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("day from " + std::to_string(c.dayStartHour));
        const ReportTally tally = tallyOf(lines, c.dayStartHour);
        const ActionTally& run = tally.actions().at(0);
        std::vector<std::pair<int, int>> days;
        for (const DayTally& d : run.days) {
            days.emplace_back(d.day, d.counts);
        }
        EXPECT_EQ(days, c.days);
        // Noon is past both day starts, so today is the 5th in either case. With the later start
        // the 5th has no count yet, and the streak that ended on the 4th is still current.
        const int today = dayNumberAt(2024, 3, 5, 12, c.dayStartHour);
        const ActionSummary s = summarize(run, today);
        EXPECT_EQ(s.best.days, c.best.days);
        EXPECT_EQ(dateText(s.best.first), dateText(c.best.first));
        EXPECT_EQ(dateText(s.best.last), dateText(c.best.last));
        EXPECT_EQ(s.current.days, c.current.days);
        // A later day start moves counts between days but neither loses nor adds any.
        EXPECT_EQ(s.total.counts, 5);
    }
    // The grid: the row of the person's day, the clock's hour.
    const ReportTally lateTally = tallyOf(lines, 4);
    const ActionTally& late = lateTally.actions().at(0);
    EXPECT_EQ(late.hours(weekdayOf(day(2024, 3, 2)), 1), 1);  // Saturday's row, 01:00
    // The count at 01:30 on Sunday has left Sunday's row altogether, while the one at 04:00 opens
    // it.
    EXPECT_EQ(late.hours(weekdayOf(day(2024, 3, 3)), 1), 0);
    EXPECT_EQ(late.hours(weekdayOf(day(2024, 3, 3)), 4), 1);
    EXPECT_EQ(late.hours(weekdayOf(day(2024, 3, 4)), 2), 1);  // Monday's row, 02:00
    const ReportTally calendarTally = tallyOf(lines);
    const ActionTally& calendar = calendarTally.actions().at(0);
    // Counted from midnight, the same 01:30 is back in Sunday's row, at the same hour.
    EXPECT_EQ(calendar.hours(weekdayOf(day(2024, 3, 3)), 1), 1);
}
