#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "model/remind_at.h"

// Decides, from values alone, which reminder notices to show and to withdraw now and
// when to look again. Every time here is local wall-clock milliseconds on the scale of
// LocalTimeToMSecs (day number * MSecsPerDay + time of day), so a day is a day of the
// calendar the person lives by, whatever daylight saving does to the hour; the wait for
// a wall-clock time is WallClockDelay's.
//
// The day is the person's: it starts at `dayStartHour` o'clock (DayNumberOf), so a
// reminder at 01:00 with the day starting at 04:00 speaks in the small hours that end
// the day, and its notice stays until 04:00.
//
// The rules: an action speaks at each of its times on the days it is reminded on, or,
// when a time passed unseen (the program was not running, the machine slept, the clock
// jumped), at the first look after it on that same day, once for all the times missed;
// only while it can be counted now and has not been counted since the start of that day;
// never twice for one time, nor for a time before one it already spoke for (a clock set
// back). A later time of the same day says it again while the action is still open. An
// open notice goes when the action is counted, can no longer be counted (paused, held),
// loses its reminder, or its day ends.

// One registered action as it stands now.
struct ReminderAction {
    int slot = 0;
    // Its times and the days they hold on; no times: no reminder.
    ReminderSchedule schedule;
    // Registered, not paused and its cycle open.
    bool countableNow = false;
    // When its cycle opens again, if it is held by the cycle (not paused).
    std::optional<std::int64_t> heldUntil;
    // The last count, if any.
    std::optional<std::int64_t> lastCountedAt;
};

// What the program remembers of one action's notices between looks.
struct ReminderRecord {
    // The day (number) of the last notice shown, and whether it is still on screen.
    std::optional<std::int64_t> shownOnDay;
    bool open = false;
    // The instant its last notice was due, which it spoke for: the times up to it are
    // said.
    std::optional<std::int64_t> spokeFor;
    friend bool operator==(const ReminderRecord&, const ReminderRecord&) = default;
};
using ReminderRecords = std::map<int, ReminderRecord>;

struct ReminderPlan {
    std::vector<int> show;      // slots whose notice to show now
    std::vector<int> withdraw;  // slots whose open notice to take away now
    // The next instant to look again (one single-shot timer), never more than eight days
    // ahead whatever the clock did (a reminder on one day of the week); none: nothing to
    // wait for.
    std::optional<std::int64_t> wakeAt;
    // The records once `show` and `withdraw` are done; the caller keeps them for the
    // next look.
    ReminderRecords records;
};

// Whether `action` is still open today at `now`: it can be counted now and was not
// counted since the start of the day that holds `now`. A reminder speaks only for such
// an action, and the tray icon counts them.
bool StillOpenToday(const ReminderAction& action, std::int64_t now, int dayStartHour = 0);

ReminderPlan PlanReminders(const std::vector<ReminderAction>& actions,
                           const ReminderRecords& records, std::int64_t now, int dayStartHour = 0);

// When a reminder at `time` is due on day `day` (a number of DayNumberOf): on the day's
// own date from the day's start on, on the next date before it.
std::int64_t ReminderDueOn(std::int64_t day, ReminderTime time, int dayStartHour = 0);
// Every instant `schedule` is due on day `day`, earliest first: none on a day of the week
// it leaves out. The weekday is the person's day's, so a reminder at 01:00 on Fridays
// with the day starting at 04:00 speaks in the small hours of Saturday's date.
std::vector<std::int64_t> RemindersDueOn(std::int64_t day, const ReminderSchedule& schedule,
                                         int dayStartHour = 0);
