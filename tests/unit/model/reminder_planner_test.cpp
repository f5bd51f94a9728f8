/*
 * Checks how the planner turns a list of actions, the records of earlier notices and a reading of
 * the local clock into a plan: slots to show, slots to withdraw, records to keep and the next time
 * to look. Table tests make one call per row and compare the plan with it. Loop tests feed a
 * plan's records into the next call and move the clock to its wakeAt, so days pass without a
 * timer. Times are local clock readings; the daylight saving cases at the end also set a time zone
 * to check how long a wait really lasts.
 */
#include "model/reminder_planner.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "os/wall_clock_delay.h"
#include "support/time_zone.h"

namespace {

// A reading of the local clock, not an instant: two readings nine hours apart differ by nine hours
// even when the clock jumps between them. Seconds and milliseconds are zero, so it can be compared
// exactly with a due time.
std::int64_t at(int year, int month, int day, int hour, int minute = 0) {
    return LocalTimeToMSecs(LocalTime{year, month, day, hour, minute, 0, 0});
}

// The division drops the time of day, which gives the right day only when days start at midnight;
// tests with a later start use DayNumberOf with the start hour instead.
std::int64_t dayOf(std::int64_t msecs) {
    return msecs / MSecsPerDay;
}

// Monday 14 December 2026, the day most cases happen on; kDay - 1 is the 13th.
const std::int64_t kDay = dayOf(at(2026, 12, 14, 0));
// Differs from the action's position in the lists below, which is 0, so a plan that answered with
// positions instead of slots would fail.
constexpr int kSlot = 3;

// The base the other builders start from: countable, never counted, not held, so by default
// nothing but the time and the records decides whether it speaks.
ReminderAction walk(std::optional<ReminderTime> remindAt = ReminderTime{9, 0}) {
    ReminderAction action;
    action.slot = kSlot;
    // With nullopt the schedule stays as it was constructed, which is what the rows without a
    // reminder rely on.
    if (remindAt) {
        action.schedule.times = {*remindAt};
    }
    action.countableNow = true;
    return action;
}

ReminderAction remindedAt(std::vector<ReminderTime> times, Weekdays days = EveryDay) {
    ReminderAction action = walk();
    // Replaces the whole schedule, so the 09:00 that walk() put there does not remain beside the
    // given times.
    action.schedule = {std::move(times), days};
    return action;
}

// Stays countable, so when such an action is quiet the reason is the day of its count and not a
// closed cycle.
ReminderAction counted(std::int64_t when) {
    ReminderAction action = walk();
    action.lastCountedAt = when;
    return action;
}

ReminderAction heldUntil(std::optional<std::int64_t> until) {
    ReminderAction action = walk();
    // Both fields matter: the action is closed now, and the planner may look again at `until` if
    // that falls before the day ends.
    action.countableNow = false;
    action.heldUntil = until;
    return action;
}

// The record of a notice shown on `day` for its time `time` (09:00 unless said).
ReminderRecord saidOn(std::int64_t day, bool open, ReminderTime time = {9, 0},
                      int dayStartHour = 0) {
    // The third field is the moment the notice was due, not when it was seen. With the day from
    // 04:00, a 01:00 reminder of the 14th is due at 01:00 on the 15th.
    return {day, open, ReminderDueOn(day, time, dayStartHour)};
}

ReminderRecords shownOn(std::int64_t day, bool open, ReminderTime time = {9, 0},
                        int dayStartHour = 0) {
    return {{kSlot, saidOn(day, open, time, dayStartHour)}};
}

// One call of the planner and what must come out of it. The rows are filled by position, so a
// change in the order of the fields has to be made in the tables too.
struct PlanCase {
    const char* what;
    std::vector<ReminderAction> actions;
    ReminderRecords records;
    std::int64_t now;
    std::vector<int> show;
    // May name the same slot as `show`: when the clock moves on a day, yesterday's notice goes and
    // today's comes in one plan.
    std::vector<int> withdraw;
    // Empty when no action has a reminder left to wait for; an open notice alone then needs no
    // wake, as it is withdrawn at once.
    std::optional<std::int64_t> wakeAt;
    // The record of kSlot afterwards.
    ReminderRecord after;
};

// Rows for a day that starts at midnight, since the test that runs them leaves the start hour at
// its default.
std::vector<PlanCase> planCases() {
    const std::vector<int> none;
    const std::vector<int> it{kSlot};
    const std::int64_t nine = at(2026, 12, 14, 9);
    // While a notice is open the next look is the end of its day, because it has to be taken away
    // then, even though the next reminder is hours later.
    const std::int64_t midnight = at(2026, 12, 15, 0);
    const std::int64_t tomorrowNine = at(2026, 12, 15, 9);
    // Due at 09:00 whenever it is spoken: the row that first looks at 23:59 ends with this same
    // record.
    const ReminderRecord openToday = saidOn(kDay, true);
    // A closed record still counts. It is what keeps the reminder quiet at 15:00 after the notice
    // was dismissed, so withdrawing must clear the open flag and keep the rest.
    const ReminderRecord doneToday = saidOn(kDay, false);
    ReminderAction paused = walk();
    // Not countable and with no heldUntil, so there is no reopening to wake for and the planner
    // falls back to the next day's time.
    paused.countableNow = false;
    // A record of a later day than the present one means the clock was set back. At 10:00 on the
    // 13th with an open record of the 14th, the 13th's 09:00 has passed unsaid, yet nothing is
    // shown: the notice goes and the next look is 09:00 on the 14th, where the closed record keeps
    // it quiet once more. Set back a year, the wake is still the next day's 09:00, not one a year
    // away.
    return {
        {"open, before its time: wait for it",
         {walk()},
         {},
         at(2026, 12, 14, 8),
         none,
         none,
         nine,
         {}},
        {"open, at its time: speak, then wait for midnight to take it away",
         {walk()},
         {},
         nine,
         it,
         none,
         midnight,
         openToday},
        {"counted earlier today: quiet until tomorrow's time",
         {counted(at(2026, 12, 14, 7, 30))},
         {},
         nine,
         none,
         none,
         tomorrowNine,
         {}},
        {"counted yesterday: speaks",
         {counted(at(2026, 12, 13, 22))},
         {},
         nine,
         it,
         none,
         midnight,
         openToday},
        {"a count in the future of a clock set back counts as today's",
         {counted(at(2026, 12, 14, 18))},
         {},
         nine,
         none,
         none,
         tomorrowNine,
         {}},
        {"held by its cycle until later today: look again when it opens",
         {heldUntil(at(2026, 12, 14, 12))},
         {},
         nine,
         none,
         none,
         at(2026, 12, 14, 12),
         {}},
        {"held into tomorrow: tomorrow's time",
         {heldUntil(at(2026, 12, 21, 0))},
         {},
         nine,
         none,
         none,
         tomorrowNine,
         {}},
        {"paused: quiet, tomorrow's time", {paused}, {}, nine, none, none, tomorrowNine, {}},
        {"its time passed while not running: speaks at the first look that day",
         {walk()},
         {},
         at(2026, 12, 14, 23, 59),
         it,
         none,
         midnight,
         openToday},
        {"spoken earlier today and dismissed: never again that day",
         {walk()},
         shownOn(kDay, false),
         at(2026, 12, 14, 15),
         none,
         none,
         tomorrowNine,
         doneToday},
        {"yesterday's time is not today's: a start in the morning waits",
         {walk()},
         shownOn(kDay - 2, false),
         at(2026, 12, 14, 8),
         none,
         none,
         nine,
         saidOn(kDay - 2, false)},
        {"the clock moved back within the day after the notice: no second one",
         {walk()},
         shownOn(kDay, true),
         at(2026, 12, 14, 8, 30),
         none,
         none,
         midnight,
         openToday},
        {"the clock moved back a day after the notice: it goes, nothing repeats",
         {walk()},
         shownOn(kDay, true),
         at(2026, 12, 13, 10),
         none,
         it,
         nine,
         doneToday},
        {"...and at the next look, on the day it spoke, it stays quiet",
         {walk()},
         shownOn(kDay, false),
         nine,
         none,
         none,
         tomorrowNine,
         doneToday},
        {"the clock set back a year stays quiet and wakes within a day",
         {walk()},
         shownOn(kDay, false),
         at(2025, 12, 14, 10),
         none,
         none,
         at(2025, 12, 15, 9),
         doneToday},
        {"the clock moved forward a day: yesterday's goes, today's comes",
         {walk()},
         shownOn(kDay - 1, true),
         at(2026, 12, 14, 10),
         it,
         it,
         midnight,
         openToday},
        {"midnight takes an open notice away",
         {walk()},
         shownOn(kDay - 1, true),
         at(2026, 12, 14, 0),
         none,
         it,
         nine,
         saidOn(kDay - 1, false)},
        {"counted from any door: the open notice goes",
         {counted(at(2026, 12, 14, 9, 30))},
         shownOn(kDay, true),
         at(2026, 12, 14, 9, 30),
         none,
         it,
         tomorrowNine,
         doneToday},
        {"paused while open: it goes",
         {paused},
         shownOn(kDay, true),
         at(2026, 12, 14, 10),
         none,
         it,
         tomorrowNine,
         doneToday},
        {"its reminder turned off while open: it goes, nothing to wait for",
         {walk(std::nullopt)},
         shownOn(kDay, true),
         at(2026, 12, 14, 10),
         none,
         it,
         std::nullopt,
         doneToday},
        {"its slot deleted while open: it goes",
         {},
         shownOn(kDay, true),
         at(2026, 12, 14, 10),
         none,
         it,
         std::nullopt,
         doneToday},
        {"no reminder: nothing to plan",
         {walk(std::nullopt)},
         {},
         nine,
         none,
         none,
         std::nullopt,
         {}},
    };
}

TEST(ReminderPlanner, DecidesWhatToShowWithdrawAndWhenToWake) {
    for (const PlanCase& c : planCases()) {
        SCOPED_TRACE(c.what);
        const ReminderPlan plan = PlanReminders(c.actions, c.records, c.now);
        EXPECT_EQ(plan.show, c.show);
        EXPECT_EQ(plan.withdraw, c.withdraw);
        EXPECT_EQ(plan.wakeAt, c.wakeAt);
        const auto record = plan.records.find(kSlot);
        // A slot without a record is compared as a default one, which is what an empty last field
        // in a row stands for.
        EXPECT_EQ(record == plan.records.end() ? ReminderRecord{} : record->second, c.after);
        // The time to look again is never now or behind, so a timer set for it cannot
        // spin, and never more than eight days ahead, so its delay fits any timer.
        if (plan.wakeAt) {
            EXPECT_GT(*plan.wakeAt, c.now);
            EXPECT_LE(*plan.wakeAt - c.now, 8 * MSecsPerDay);
        }
    }
}

// The program looks at the times the planner asks for and nowhere else: over a day it
// speaks once, at its time, and the notice goes at midnight.
TEST(ReminderPlanner, FollowingItsOwnWakeTimesSpeaksOnceADay) {
    const std::vector<ReminderAction> actions{walk(ReminderTime{21, 15})};
    ReminderRecords records;
    // Before the first 21:15, so the first look has nothing to say and merely asks for that time.
    std::int64_t now = at(2026, 12, 14, 6);
    int shown = 0;
    int withdrawn = 0;
    int looks = 0;
    // The end is the midnight that closes the third day, and no look is made at it. The cap on
    // looks keeps a wake time that fails to move forward from hanging the test.
    while (now < at(2026, 12, 17, 0) && looks < 100) {
        ++looks;
        const ReminderPlan plan = PlanReminders(actions, records, now);
        shown += static_cast<int>(plan.show.size());
        withdrawn += static_cast<int>(plan.withdraw.size());
        if (!plan.show.empty()) {
            EXPECT_EQ(MSecsToLocalTime(now).hour, 21);
            EXPECT_EQ(MSecsToLocalTime(now).minute, 15);
        }
        // The next look must see what this one said; with the old records the notice would be
        // spoken again and never withdrawn.
        records = plan.records;
        // Has to come before the dereference below: on an empty wakeAt it ends the test.
        ASSERT_TRUE(plan.wakeAt);
        now = *plan.wakeAt;
    }
    // Three evenings, three notices; the two midnights within the run took them away.
    // Two looks a day and none in between.
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(withdrawn, 2);
    // The looks are at 06:00 and 21:15 on the 14th, then at 00:00 and 21:15 on the 15th and on the
    // 16th.
    EXPECT_EQ(looks, 6);
}

// The day starting at 04:00: a count in the small hours is the evening before's, and a
// reminder set for the small hours is the end of the day it follows.
TEST(ReminderPlanner, TheDayIsThePersonsFromTheHourItStarts) {
    constexpr int kFour = 4;
    const std::vector<int> none;
    const std::vector<int> it{kSlot};
    // Takes the count as an optional, so one builder serves rows with a count and rows without.
    const auto remindAt = [](int hour, int minute, std::optional<std::int64_t> counted) {
        ReminderAction action = walk(ReminderTime{hour, minute});
        action.lastCountedAt = counted;
        return action;
    };
    // Noon is well past 04:00, so this is the 14th by either way of counting days; 01:30 on the
    // 14th would give the 13th.
    const std::int64_t dayOf14th = DayNumberOf(at(2026, 12, 14, 12), kFour);
    // Each row turns on which day a moment belongs to. At 01:00 on the 15th it is still the 14th,
    // whose 23:00 is two hours past and unsaid; the count at 00:30 belongs to that same day and
    // keeps it quiet. In the last row the hold ends exactly when the day does, which leaves no
    // part of the 14th open, so the wake is 09:00 on the 15th and not 04:00.
    const PlanCase cases[] = {
        {"counted at 01:30 on the 14th, the 13th's: 23:00 on the 14th speaks",
         {remindAt(23, 0, at(2026, 12, 14, 1, 30))},
         {},
         at(2026, 12, 14, 23),
         it,
         none,
         at(2026, 12, 15, 4),
         saidOn(dayOf14th, true, {23, 0}, kFour)},
        {"counted at 05:00: the day's count, quiet until the next day's time",
         {remindAt(23, 0, at(2026, 12, 14, 5))},
         {},
         at(2026, 12, 14, 23),
         none,
         none,
         at(2026, 12, 15, 23),
         {}},
        {"counted at 00:30 on the 15th, still the 14th: quiet",
         {remindAt(23, 0, at(2026, 12, 15, 0, 30))},
         shownOn(dayOf14th - 1, false, {23, 0}, kFour),
         at(2026, 12, 15, 1),
         none,
         none,
         at(2026, 12, 15, 23),
         saidOn(dayOf14th - 1, false, {23, 0}, kFour)},
        {"a reminder at 01:00 is the 14th's when said on the 15th: wait for it",
         {remindAt(1, 0, std::nullopt)},
         {},
         at(2026, 12, 14, 23),
         none,
         none,
         at(2026, 12, 15, 1),
         {}},
        {"...it speaks then and stays until 04:00",
         {remindAt(1, 0, std::nullopt)},
         {},
         at(2026, 12, 15, 1),
         it,
         none,
         at(2026, 12, 15, 4),
         saidOn(dayOf14th, true, {1, 0}, kFour)},
        {"...at 04:00 it goes, and the next one is the next night's",
         {remindAt(1, 0, std::nullopt)},
         shownOn(dayOf14th, true, {1, 0}, kFour),
         at(2026, 12, 15, 4),
         none,
         it,
         at(2026, 12, 16, 1),
         saidOn(dayOf14th, false, {1, 0}, kFour)},
        {"a reminder at 04:00 is the day's first moment: the next is the next day's",
         {remindAt(4, 0, std::nullopt)},
         shownOn(dayOf14th, false, {4, 0}, kFour),
         at(2026, 12, 15, 3, 59),
         none,
         none,
         at(2026, 12, 15, 4),
         saidOn(dayOf14th, false, {4, 0}, kFour)},
        {"held until the day starts: the day's reminder waits for the next day",
         {heldUntil(at(2026, 12, 15, 4))},
         {},
         at(2026, 12, 14, 9),
         none,
         none,
         at(2026, 12, 15, 9),
         {}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The start hour must be the one the rows' records were built with, or their days and due
        // times would not match the planner's.
        const ReminderPlan plan = PlanReminders(c.actions, c.records, c.now, kFour);
        EXPECT_EQ(plan.show, c.show);
        EXPECT_EQ(plan.withdraw, c.withdraw);
        EXPECT_EQ(plan.wakeAt, c.wakeAt);
        const auto record = plan.records.find(kSlot);
        EXPECT_EQ(record == plan.records.end() ? ReminderRecord{} : record->second, c.after);
    }
}

// Over three days, by its own wake times alone, a reminder speaks once a day at its time
// and goes when the day ends, wherever the day starts.
TEST(ReminderPlanner, FollowingItsOwnWakeTimesSpeaksOnceEachOfThePersonsDays) {
    // Times at the edges of the day: its very start (00:00 from 0, 04:00 from 4), its last minute
    // (23:59 from 0, 03:59 from 4), and times before the start hour, which fall on the next date.
    // 22:00 with the day from 23:00 comes 23 hours after the day began.
    const struct {
        ReminderTime remindAt;
        int dayStartHour;
    } cases[] = {
        {{21, 15}, 0}, {{0, 0}, 0}, {{23, 59}, 0}, {{1, 0}, 4},
        {{3, 59}, 4},  {{4, 0}, 4}, {{22, 0}, 23}, {{23, 30}, 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FormatRemindAt(c.remindAt) + " day from " + std::to_string(c.dayStartHour));
        const std::vector<ReminderAction> actions{walk(c.remindAt)};
        ReminderRecords records;
        // Starts at the day's first moment, so a reminder set for that moment must speak at the
        // very first look.
        std::int64_t now = DayStartOf(kDay, c.dayStartHour);
        const std::int64_t end = DayStartOf(kDay + 3, c.dayStartHour);
        std::vector<std::int64_t> shownAt;
        std::vector<std::int64_t> withdrawnAt;
        int looks = 0;
        while (now < end && looks < 100) {
            ++looks;
            const ReminderPlan plan = PlanReminders(actions, records, now, c.dayStartHour);
            // Not an either-or with the check below: for 00:00 with the day from 0, the look at
            // midnight withdraws yesterday's notice and shows today's.
            if (!plan.show.empty()) {
                shownAt.push_back(now);
            }
            if (!plan.withdraw.empty()) {
                withdrawnAt.push_back(now);
            }
            records = plan.records;
            ASSERT_TRUE(plan.wakeAt);
            // A wake at or before now would repeat the same look, so the test stops here instead
            // of using up the looks.
            ASSERT_GT(*plan.wakeAt, now);
            now = *plan.wakeAt;
        }
        std::vector<std::int64_t> due;
        std::vector<std::int64_t> dayEnds;
        for (std::int64_t day = kDay; day < kDay + 3; ++day) {
            // The expected times come from ReminderDueOn, so the next four checks test it on its
            // own: inside its day, and reading as the set time on the clock. For 01:00 from 4, the
            // day runs from 04:00 on the 14th to 04:00 on the 15th and the time falls on the 15th.
            due.push_back(ReminderDueOn(day, c.remindAt, c.dayStartHour));
            EXPECT_GE(due.back(), DayStartOf(day, c.dayStartHour));
            EXPECT_LT(due.back(), DayStartOf(day + 1, c.dayStartHour));
            EXPECT_EQ(MSecsToLocalTime(due.back()).hour, c.remindAt.hour);
            EXPECT_EQ(MSecsToLocalTime(due.back()).minute, c.remindAt.minute);
        }
        // Two ends for three days: the third is `end` itself, where the loop stops before looking.
        dayEnds = {DayStartOf(kDay + 1, c.dayStartHour), DayStartOf(kDay + 2, c.dayStartHour)};
        EXPECT_EQ(shownAt, due);
        EXPECT_EQ(withdrawnAt, dayEnds);
        // Two looks a day, or one when the day's time is its very start.
        EXPECT_LE(looks, 6);
    }
}

TEST(ReminderPlanner, WakesForTheEarliestOfSeveralActions) {
    ReminderAction early = walk(ReminderTime{7, 0});
    early.slot = 0;
    ReminderAction late = walk(ReminderTime{20, 0});
    late.slot = 5;
    ReminderAction done = walk(ReminderTime{6, 0});
    done.slot = 9;
    // Its 06:00 has passed by both looks below, so this count is what keeps slot 9 quiet.
    done.lastCountedAt = at(2026, 12, 14, 5);
    const ReminderPlan morning = PlanReminders({early, late, done}, {}, at(2026, 12, 14, 6, 30));
    EXPECT_TRUE(morning.show.empty());
    EXPECT_EQ(morning.wakeAt, at(2026, 12, 14, 7));
    // Planned from empty records again, as if the program had not run since the morning: the 07:00
    // of slot 0 is still unsaid and is spoken together with the 20:00 of slot 5.
    const ReminderPlan evening = PlanReminders({early, late, done}, {}, at(2026, 12, 14, 20));
    EXPECT_EQ(evening.show, (std::vector<int>{0, 5}));
    // The end of the day for the two open notices comes before slot 9's next time, 06:00 on the
    // 15th.
    EXPECT_EQ(evening.wakeAt, at(2026, 12, 15, 0));
}

// Several times a day: each one speaks while the action is still open, the later one
// again over the open notice; a count in between keeps the rest of the day quiet, and
// times missed while the program was away are said once, not once each.
TEST(ReminderPlanner, SeveralTimesADaySpeakEachWhileStillOpen) {
    const std::vector<ReminderTime> times{{8, 0}, {21, 0}};
    const std::int64_t eight = at(2026, 12, 14, 8);
    // 21:00 here, unlike the `nine` of planCases, which is 09:00.
    const std::int64_t nine = at(2026, 12, 14, 21);
    const std::int64_t midnight = at(2026, 12, 15, 0);
    const std::vector<int> none;
    const std::vector<int> it{kSlot};
    ReminderAction countedAtTen = remindedAt(times);
    countedAtTen.lastCountedAt = at(2026, 12, 14, 10);
    // The due time in the record tells which of the day's times has been said. With 08:00 in it,
    // 21:00 is still to come and speaks although a notice is open; with 21:00 in it, a clock back
    // at 20:00 finds nothing left to say and waits for midnight.
    const PlanCase cases[] = {
        {"before the first: wait for it",
         {remindedAt(times)},
         {},
         at(2026, 12, 14, 7),
         none,
         none,
         eight,
         {}},
        {"the first speaks; wake for the second",
         {remindedAt(times)},
         {},
         eight,
         it,
         none,
         nine,
         ReminderRecord{kDay, true, eight}},
        {"the second says it again over the open notice",
         {remindedAt(times)},
         {{kSlot, ReminderRecord{kDay, true, eight}}},
         nine,
         it,
         none,
         midnight,
         ReminderRecord{kDay, true, nine}},
        {"counted in between: the open notice goes and 21:00 stays quiet",
         {countedAtTen},
         {{kSlot, ReminderRecord{kDay, true, eight}}},
         at(2026, 12, 14, 10),
         none,
         it,
         at(2026, 12, 15, 8),
         ReminderRecord{kDay, false, eight}},
        {"both missed while away: one notice, for the later",
         {remindedAt(times)},
         {},
         at(2026, 12, 14, 22),
         it,
         none,
         midnight,
         ReminderRecord{kDay, true, nine}},
        {"the clock set back to before 21:00 after it spoke: quiet",
         {remindedAt(times)},
         {{kSlot, ReminderRecord{kDay, true, nine}}},
         at(2026, 12, 14, 20),
         none,
         none,
         midnight,
         ReminderRecord{kDay, true, nine}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ReminderPlan plan = PlanReminders(c.actions, c.records, c.now);
        EXPECT_EQ(plan.show, c.show);
        EXPECT_EQ(plan.withdraw, c.withdraw);
        EXPECT_EQ(plan.wakeAt, c.wakeAt);
        // `at` throws for a missing slot, so the first row also asks for an entry that equals a
        // default record, where the other tables accept none.
        EXPECT_EQ(plan.records.at(kSlot), c.after);
    }
}

// On chosen weekdays only, by the planner's own wake times over two weeks: it speaks on
// those days alone, and sleeps through the others without a look.
TEST(ReminderPlanner, ChosenWeekdaysOnlyAndNoLooksBetween) {
    // The braces set all seven days to false; index 0 is Monday, as the check of WeekdayOfDay
    // below confirms.
    Weekdays monWedFri{};
    monWedFri[0] = monWedFri[2] = monWedFri[4] = true;
    const struct {
        const char* what;
        Weekdays days;
        ReminderTime time;
        int dayStartHour;
        std::vector<int> weekdaysSpoken;
    } cases[] = {
        {"Mon, Wed, Fri", monWedFri, {21, 0}, 0, {0, 2, 4}},
        {"every day", EveryDay, {21, 0}, 0, {0, 1, 2, 3, 4, 5, 6}},
        // The person's Friday ends at 04:00 on Saturday's date.
        {"Fri only at 01:00, the day from 04:00",
         Weekdays{false, false, false, false, true, false, false},
         {1, 0},
         4,
         {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ReminderAction> actions{remindedAt({c.time}, c.days)};
        ReminderRecords records;
        // From Monday 7 December 2026.
        const std::int64_t monday = DayNumberOf(at(2026, 12, 7, 12));
        // The expected lists are weekday numbers counted from this day, so a wrong start would
        // make every comparison below meaningless.
        ASSERT_EQ(WeekdayOfDay(monday), 0);
        std::int64_t now = DayStartOf(monday, c.dayStartHour);
        const std::int64_t end = DayStartOf(monday + 14, c.dayStartHour);
        std::vector<int> spoken;
        int looks = 0;
        while (now < end && looks < 200) {
            ++looks;
            const ReminderPlan plan = PlanReminders(actions, records, now, c.dayStartHour);
            if (!plan.show.empty()) {
                EXPECT_EQ(MSecsToLocalTime(now).hour, c.time.hour);
                // The weekday of the person's day, not of the date: 01:00 on a Saturday with the
                // day from 04:00 gives 4, Friday.
                spoken.push_back(WeekdayOfDay(DayNumberOf(now, c.dayStartHour)));
            }
            records = plan.records;
            ASSERT_TRUE(plan.wakeAt);
            ASSERT_GT(*plan.wakeAt, now);
            // The Friday row comes nearest to this limit: from the end of one Friday, 04:00 on
            // Saturday, to 01:00 on the next Saturday is 6 days and 21 hours.
            ASSERT_LE(*plan.wakeAt - now, 8 * MSecsPerDay);
            now = *plan.wakeAt;
        }
        std::vector<int> expected = c.weekdaysSpoken;
        // The run covers two weeks, so the week's list is expected twice. The copy is read from
        // the case, as inserting a vector's own range into itself is not allowed.
        expected.insert(expected.end(), c.weekdaysSpoken.begin(), c.weekdaysSpoken.end());
        EXPECT_EQ(spoken, expected);
        // One look at each time and one when its day ends: none on the days between.
        EXPECT_LE(looks, static_cast<int>(2 * expected.size()) + 1);
    }
}

#ifndef _WIN32
// Daylight saving, in a zone that has it (TZ set for these cases alone); more zones in
// time_across_zones_test.cpp.
class DaylightSavingTest : public testing::Test {
private:
    // A member, so it is in place before the test body runs and lasts until it ends; gtest builds
    // a new fixture for each test.
    ScopedTimeZone m_zone{"Europe/Berlin"};
};

TEST_F(DaylightSavingTest, TheWaitFollowsTheClockThroughTheChange) {
    constexpr std::int64_t hour = MSecsPerHour;
    // An ordinary day, the day the clock goes forward (29 March 2026, 02:00 -> 03:00)
    // and the day it goes back (25 October 2026, 03:00 -> 02:00).
    EXPECT_EQ(WallClockDelay(at(2026, 3, 28, 0), at(2026, 3, 28, 9)), 9 * hour);
    // The two readings are nine hours apart in each of these three lines; the result is the time
    // that really passes, one hour less when an hour is skipped and one more when it is repeated.
    EXPECT_EQ(WallClockDelay(at(2026, 3, 29, 0), at(2026, 3, 29, 9)), 8 * hour);
    EXPECT_EQ(WallClockDelay(at(2026, 10, 25, 0), at(2026, 10, 25, 9)), 10 * hour);
    // 02:30 never shows on the clock that spring day: the wait ends at the jump.
    EXPECT_EQ(WallClockDelay(at(2026, 3, 29, 0), at(2026, 3, 29, 2, 30)), 2 * hour);
    // A target already behind gives 0, not a negative wait. That is why the planner must never ask
    // for a time at or before now.
    EXPECT_EQ(WallClockDelay(at(2026, 3, 29, 9), at(2026, 3, 29, 8)), 0);
}

TEST_F(DaylightSavingTest, AReminderInTheRepeatedHourSpeaksOnce) {
    // 02:30 comes twice on 25 October: once is enough.
    const std::vector<ReminderAction> actions{walk(ReminderTime{2, 30})};
    const ReminderPlan first = PlanReminders(actions, {}, at(2026, 10, 25, 2, 30));
    EXPECT_EQ(first.show, std::vector<int>{kSlot});
    // The clock has gone back from 03:00 to 02:00, so the reading is before the due time again;
    // the record of the first look is what keeps it quiet.
    const ReminderPlan second = PlanReminders(actions, first.records, at(2026, 10, 25, 2, 0));
    EXPECT_TRUE(second.show.empty());
    // Uses the records of the look in between, so a look that shows nothing must still hand the
    // record on.
    EXPECT_TRUE(PlanReminders(actions, second.records, at(2026, 10, 25, 2, 30)).show.empty());
    // And on the spring day, when 02:30 is skipped, it speaks once the clock is past it.
    const ReminderPlan spring = PlanReminders(actions, {}, at(2026, 3, 29, 3, 0));
    EXPECT_EQ(spring.show, std::vector<int>{kSlot});
}
#endif

}  // namespace
