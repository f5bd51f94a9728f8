// The rules of days, cycles and reminders as the program lives them in real time zones:
// the model decides on the local clock, the system's rules turn that into instants. Each
// case is a zone, spring and autumn, and the UTC instants that must come out.
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "model/cycle_gate.h"
#include "model/reminder_planner.h"
#include "os/local_time_zone.h"
#include "os/wall_clock_delay.h"
#include "support/time_zone.h"

namespace {

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = MSecsPerHour;

std::int64_t at(const std::string& text) {
    return DateTimeTextToMSecs(text);
}

std::string text(std::int64_t msecs) {
    return MSecsToDateTimeText(msecs);
}

// What the clock reads at `instant`, to the second, as the program takes its readings.
std::int64_t readingAt(std::int64_t instant) {
    const std::optional<std::int64_t> reading = LocalReadingOf(instant);
    EXPECT_TRUE(reading.has_value());
    return reading ? *reading - *reading % 1000 : 0;
}

}  // namespace

// A day lasts from its start to the next day's start, however long the clock makes it.
TEST(TimeAcrossZones, ADayLastsAsLongAsTheClockMakesIt) {
    const struct {
        const char* zone;
        const char* date;  // the day's calendar date
        int dayStartHour;
        std::int64_t length;
    } cases[] = {
        {"America/New_York", "2026/03/08", 0, 23 * kHour},
        {"America/New_York", "2026/03/07", 4, 23 * kHour},
        // The day starting at 02:00, which 8 March skips: that day starts at the jump.
        {"America/New_York", "2026/03/07", 2, 24 * kHour},
        {"America/New_York", "2026/03/08", 2, 23 * kHour},
        {"America/New_York", "2026/03/08", 3, 24 * kHour},
        {"America/New_York", "2026/11/01", 0, 25 * kHour},
        // 1 November repeats 01:00: the day starts at the first one.
        {"America/New_York", "2026/10/31", 1, 24 * kHour},
        {"America/New_York", "2026/11/01", 1, 25 * kHour},
        {"Europe/Berlin", "2026/03/29", 0, 23 * kHour},
        {"Europe/Berlin", "2026/10/25", 0, 25 * kHour},
        {"Europe/Berlin", "2026/10/24", 4, 25 * kHour},
        {"Europe/Berlin", "2026/10/25", 4, 24 * kHour},
        {"Australia/Lord_Howe", "2026/10/04", 0, 23 * kHour + 30 * kMinute},
        {"Australia/Lord_Howe", "2026/04/05", 0, 24 * kHour + 30 * kMinute},
        {"Australia/Lord_Howe", "2026/04/04", 3, 24 * kHour + 30 * kMinute},
        {"America/Santiago", "2026/09/06", 0, 23 * kHour},
        {"America/Santiago", "2026/09/05", 0, 24 * kHour},
        {"America/Santiago", "2026/04/04", 0, 25 * kHour},
        {"America/Santiago", "2026/04/04", 6, 25 * kHour},
    };
    int ran = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.date + " from " +
                     std::to_string(c.dayStartHour));
        const ScopedTimeZone zone(c.zone);
        if (!zone.active()) {
            continue;
        }
        ++ran;
        const std::int64_t day = DayNumberOf(at(c.date), 0);
        const std::int64_t start = DayStartOf(day, c.dayStartHour);
        const std::int64_t next = DayStartOf(day + 1, c.dayStartHour);
        EXPECT_EQ(*InstantOfLocal(next) - *InstantOfLocal(start), c.length);
    }
    if (ran == 0) {
        GTEST_SKIP() << "no case for this time zone";
    }
}

// When the gate opens again, as an instant, and that it stays open from then on even
// while the clock reads an hour over again.
TEST(TimeAcrossZones, TheCycleGateReopensAtTheInstantItsTimeMeans) {
    const struct {
        const char* zone;
        const char* counted;  // the stamp, local
        int cycle;
        bool periodic;
        int dayStartHour;
        const char* reopens;  // UTC
    } cases[] = {
        // Hourly at 01:30 on the night 02:00 is skipped: open at the jump, half an hour on.
        {"America/New_York", "2026/03/08 01:30:00", 1, true, 0, "2026/03/08 07:00:00"},
        // A day that starts at the skipped 02:00 starts at the jump too.
        {"America/New_York", "2026/03/07 23:00:00", 24, true, 2, "2026/03/08 07:00:00"},
        {"America/New_York", "2026/03/07 12:00:00", 24, true, 0, "2026/03/08 05:00:00"},
        // Hourly at 00:30 on the night 01:00 comes twice: open at the first 01:00.
        {"America/New_York", "2026/11/01 00:30:00", 1, true, 0, "2026/11/01 05:00:00"},
        {"America/New_York", "2026/10/31 18:00:00", 24, true, 1, "2026/11/01 05:00:00"},
        {"America/New_York", "2026/10/31 18:00:00", 24, true, 0, "2026/11/01 04:00:00"},
        // The day after a 25-hour day.
        {"America/New_York", "2026/11/01 00:30:00", 24, true, 0, "2026/11/02 05:00:00"},
        // Elapsed cycles count on the clock, as every cycle does: the same time of day,
        // 23 or 25 hours on across the change.
        {"America/New_York", "2026/03/07 12:00:00", 24, false, 0, "2026/03/08 16:00:00"},
        {"America/New_York", "2026/10/31 12:00:00", 24, false, 0, "2026/11/01 17:00:00"},
        {"Europe/Berlin", "2026/03/29 01:15:00", 1, true, 0, "2026/03/29 01:00:00"},
        {"Europe/Berlin", "2026/10/24 12:00:00", 168, true, 0, "2026/10/30 23:00:00"},
        // Lord Howe: hourly at 01:45 on the night 02:00 jumps to 02:30.
        {"Australia/Lord_Howe", "2026/10/04 01:45:00", 1, true, 0, "2026/10/03 15:30:00"},
        {"Australia/Lord_Howe", "2026/09/27 10:00:00", 168, true, 2, "2026/10/03 15:30:00"},
        {"Australia/Lord_Howe", "2026/04/05 01:15:00", 1, true, 0, "2026/04/04 15:30:00"},
        // Santiago: the midnight that is skipped, and the one after a repeated hour.
        {"America/Santiago", "2026/09/05 20:00:00", 24, true, 0, "2026/09/06 04:00:00"},
        {"America/Santiago", "2026/04/04 23:30:00", 24, true, 0, "2026/04/05 04:00:00"},
        // Hourly at 23:30 that night: the next hour on the clock is that midnight.
        {"America/Santiago", "2026/04/04 23:30:00", 1, true, 0, "2026/04/05 04:00:00"},
    };
    int ran = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.counted + " cycle " + std::to_string(c.cycle) +
                     (c.periodic ? " periodic" : " elapsed") + " from " +
                     std::to_string(c.dayStartHour));
        const ScopedTimeZone zone(c.zone);
        if (!zone.active()) {
            continue;
        }
        ++ran;
        RewardSlot slot;
        slot.name = "Walk";
        slot.lastCountAt = c.counted;
        slot.cycleHours = c.cycle;
        slot.calendarCycle = c.periodic;
        const auto heldUntil = CycleHeldUntil(slot, at(c.counted), c.dayStartHour);
        ASSERT_TRUE(heldUntil.has_value());
        const std::int64_t reopens = *InstantOfLocal(*heldUntil);
        EXPECT_EQ(text(reopens), c.reopens);
        // A wait for it from an hour before never ends after it (it may end early, from a
        // reading of a repeated hour, and then wait again).
        const std::int64_t wait = WallClockDelay(readingAt(reopens - kHour), *heldUntil);
        EXPECT_GT(wait, 0);
        EXPECT_LE(wait, kHour);
        // Closed the second before, open at it and for the next two hours, whatever the
        // clock reads meanwhile.
        EXPECT_FALSE(IsCycleOpenAt(slot, readingAt(reopens - 1000), c.dayStartHour));
        for (std::int64_t later = 0; later <= 2 * kHour; later += 15 * kMinute) {
            EXPECT_TRUE(IsCycleOpenAt(slot, readingAt(reopens + later), c.dayStartHour))
                << text(reopens + later) << " UTC";
        }
    }
    if (ran == 0) {
        GTEST_SKIP() << "no case for this time zone";
    }
}

namespace {

// The program's life over a few days in real time: it looks at each instant the planner
// asks for (the wait by WallClockDelay), and also every `extraLooks` (a menu opened, a
// count elsewhere), and it may see the clock set back once after its first notice.
struct Life {
    std::vector<std::string> shown;      // UTC
    std::vector<std::string> withdrawn;  // UTC
    int looks = 0;
};

Life live(ReminderTime remindAt, int dayStartHour, std::int64_t from, std::int64_t to,
          std::int64_t extraLooks, std::int64_t setBackAfterFirst) {
    ReminderAction action;
    action.slot = 0;
    action.schedule.times = {remindAt};
    action.countableNow = true;
    Life life;
    ReminderRecords records;
    std::int64_t instant = from;
    bool setBack = false;
    while (instant < to && life.looks < 2000) {
        ++life.looks;
        const std::int64_t now = readingAt(instant);
        const ReminderPlan plan = PlanReminders({action}, records, now, dayStartHour);
        records = plan.records;
        if (!plan.show.empty()) {
            life.shown.push_back(text(instant));
        }
        if (!plan.withdraw.empty()) {
            life.withdrawn.push_back(text(instant));
        }
        if (!plan.show.empty() && setBackAfterFirst > 0 && !setBack) {
            setBack = true;
            instant -= setBackAfterFirst;
            continue;
        }
        EXPECT_TRUE(plan.wakeAt.has_value());
        const std::int64_t wait = WallClockDelay(now, plan.wakeAt.value_or(now));
        // Never a wait of nothing: that would be a spin.
        EXPECT_GT(wait, 0) << "at " << text(instant) << " UTC for " << text(*plan.wakeAt);
        if (wait <= 0) {
            break;
        }
        // The reading dropped the milliseconds the instant had.
        std::int64_t next = instant - (instant % 1000) + wait;
        if (extraLooks > 0) {
            next = std::min(next, instant + extraLooks);
        }
        instant = next;
    }
    EXPECT_LT(life.looks, 2000) << "the looks never reached the end";
    return life;
}

}  // namespace

// A reminder speaks once on each of the person's days, at the instant its time means,
// and goes when that day ends: by its own wakes alone, with looks in between, and with
// the clock set back an hour after it spoke.
TEST(TimeAcrossZones, AReminderSpeaksOnceADayAtTheInstantItsTimeMeans) {
    const struct {
        const char* zone;
        ReminderTime remindAt;
        int dayStartHour;
        const char* from;  // UTC, the first look
        const char* to;    // UTC
        std::vector<std::string> shown;
        std::vector<std::string> withdrawn;
    } cases[] = {
        // 02:30 on the night it is skipped: at the jump (07:00 UTC), a minute after 01:59.
        {"America/New_York",
         {2, 30},
         0,
         "2026/03/07 05:00:00",
         "2026/03/10 03:00:00",
         {"2026/03/07 07:30:00", "2026/03/08 07:00:00", "2026/03/09 06:30:00"},
         {"2026/03/08 05:00:00", "2026/03/09 04:00:00"}},
        // 01:30 on the night it comes twice: the first one only.
        {"America/New_York",
         {1, 30},
         0,
         "2026/10/31 04:00:00",
         "2026/11/03 05:00:00",
         {"2026/10/31 05:30:00", "2026/11/01 05:30:00", "2026/11/02 06:30:00"},
         {"2026/11/01 04:00:00", "2026/11/02 05:00:00"}},
        // The day starting at 03:00 with a reminder at 01:00, the end of the day before.
        {"America/New_York",
         {1, 0},
         3,
         "2026/03/06 08:00:00",
         "2026/03/09 07:00:00",
         {"2026/03/07 06:00:00", "2026/03/08 06:00:00", "2026/03/09 05:00:00"},
         {"2026/03/07 08:00:00", "2026/03/08 07:00:00"}},
        // The day starting at the first of two 01:00s.
        {"America/New_York",
         {1, 30},
         1,
         "2026/10/31 05:00:00",
         "2026/11/03 06:00:00",
         {"2026/10/31 05:30:00", "2026/11/01 05:30:00", "2026/11/02 06:30:00"},
         {"2026/11/01 05:00:00", "2026/11/02 06:00:00"}},
        {"Europe/Berlin",
         {2, 30},
         0,
         "2026/10/23 22:00:00",
         "2026/10/26 23:00:00",
         {"2026/10/24 00:30:00", "2026/10/25 00:30:00", "2026/10/26 01:30:00"},
         {"2026/10/24 22:00:00", "2026/10/25 23:00:00"}},
        {"Europe/Berlin",
         {2, 15},
         0,
         "2026/03/27 23:00:00",
         "2026/03/30 22:00:00",
         {"2026/03/28 01:15:00", "2026/03/29 01:00:00", "2026/03/30 00:15:00"},
         {"2026/03/28 23:00:00", "2026/03/29 22:00:00"}},
        // Lord Howe: 02:15 skipped by the half-hour jump, 01:45 said twice by the clock.
        {"Australia/Lord_Howe",
         {2, 15},
         0,
         "2026/10/02 13:30:00",
         "2026/10/05 13:00:00",
         {"2026/10/02 15:45:00", "2026/10/03 15:30:00", "2026/10/04 15:15:00"},
         {"2026/10/03 13:30:00", "2026/10/04 13:00:00"}},
        {"Australia/Lord_Howe",
         {1, 45},
         0,
         "2026/04/03 13:00:00",
         "2026/04/06 13:30:00",
         {"2026/04/03 14:45:00", "2026/04/04 14:45:00", "2026/04/05 15:15:00"},
         {"2026/04/04 13:00:00", "2026/04/05 13:30:00"}},
        // Santiago: a midnight reminder on the day with no midnight, and 23:30 twice.
        {"America/Santiago",
         {0, 0},
         0,
         "2026/09/05 04:00:00",
         "2026/09/08 03:00:00",
         {"2026/09/05 04:00:00", "2026/09/06 04:00:00", "2026/09/07 03:00:00"},
         {"2026/09/06 04:00:00", "2026/09/07 03:00:00"}},
        {"America/Santiago",
         {23, 30},
         0,
         "2026/04/03 03:00:00",
         "2026/04/06 04:00:00",
         {"2026/04/04 02:30:00", "2026/04/05 02:30:00", "2026/04/06 03:30:00"},
         {"2026/04/04 03:00:00", "2026/04/05 04:00:00"}},
        // After 2038 as before it.
        {"America/New_York",
         {2, 30},
         0,
         "2039/03/12 05:00:00",
         "2039/03/14 04:00:00",
         {"2039/03/12 07:30:00", "2039/03/13 07:00:00"},
         {"2039/03/13 05:00:00"}},
    };
    int ran = 0;
    for (const auto& c : cases) {
        const ScopedTimeZone zone(c.zone);
        if (!zone.active()) {
            continue;
        }
        ++ran;
        for (const std::int64_t extraLooks : {std::int64_t{0}, 17 * kMinute}) {
            for (const std::int64_t setBack : {std::int64_t{0}, kHour}) {
                SCOPED_TRACE(std::string(c.zone) + " " + FormatRemindAt(c.remindAt) + " day from " +
                             std::to_string(c.dayStartHour) + ", looks every " +
                             std::to_string(extraLooks / kMinute) + " min, set back " +
                             std::to_string(setBack / kMinute) + " min");
                const Life life =
                    live(c.remindAt, c.dayStartHour, at(c.from), at(c.to), extraLooks, setBack);
                EXPECT_EQ(life.shown, c.shown);
                // A clock set back into the day before takes the notice away then.
                if (setBack == 0) {
                    EXPECT_EQ(life.withdrawn, c.withdrawn);
                }
                if (extraLooks == 0 && setBack == 0) {
                    // Its own wakes: a few a day (a wait taken from a reading in a repeated
                    // hour may end early and wait again), nothing periodic.
                    EXPECT_LE(life.looks, 3 * static_cast<int>(c.shown.size()) + 2);
                }
            }
        }
    }
    if (ran == 0) {
        GTEST_SKIP() << "no case for this time zone";
    }
}
