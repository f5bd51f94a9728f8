#include "model/reminder_planner.h"

#include <algorithm>

#include "base/date_time.h"

namespace {

bool countedSince(const ReminderAction& action, std::int64_t since) {
    return action.lastCountedAt && *action.lastCountedAt >= since;
}

void wakeNoLaterThan(std::optional<std::int64_t>& wakeAt, std::int64_t instant) {
    if (!wakeAt || instant < *wakeAt) {
        wakeAt = instant;
    }
}

}  // namespace

bool StillOpenToday(const ReminderAction& action, std::int64_t now, int dayStartHour) {
    return action.countableNow &&
           !countedSince(action, DayStartOf(DayNumberOf(now, dayStartHour), dayStartHour));
}

std::int64_t ReminderDueOn(std::int64_t day, ReminderTime time, int dayStartHour) {
    const int startMinute = ValidDayStartHour(dayStartHour) * 60;
    const std::int64_t date = time.minutesIntoDay() < startMinute ? day + 1 : day;
    return DayStartOf(date) + std::int64_t{time.minutesIntoDay()} * 60'000;
}

ReminderPlan PlanReminders(const std::vector<ReminderAction>& actions,
                           const ReminderRecords& records, std::int64_t now, int dayStartHour) {
    ReminderPlan plan;
    plan.records = records;
    const std::int64_t today = DayNumberOf(now, dayStartHour);
    const std::int64_t todayStarted = DayStartOf(today, dayStartHour);
    const std::int64_t tomorrow = DayStartOf(today + 1, dayStartHour);

    // A notice of an action that is no longer registered goes too.
    for (auto& [slot, record] : plan.records) {
        const bool registered =
            std::any_of(actions.begin(), actions.end(),
                        [slot = slot](const auto& a) { return a.slot == slot; });
        if (record.open && !registered) {
            record.open = false;
            plan.withdraw.push_back(slot);
        }
    }

    for (const ReminderAction& action : actions) {
        ReminderRecord& record = plan.records[action.slot];
        if (record.open) {
            const bool sameDay = record.shownOnDay && *record.shownOnDay == today;
            const bool stillDue =
                sameDay && action.remindAt && StillOpenToday(action, now, dayStartHour);
            if (stillDue) {
                // Taken away when the day ends, unless something else takes it first.
                wakeNoLaterThan(plan.wakeAt, tomorrow);
            } else {
                record.open = false;
                plan.withdraw.push_back(action.slot);
            }
        }
        if (!action.remindAt) {
            continue;
        }
        const std::int64_t dueToday = ReminderDueOn(today, *action.remindAt, dayStartHour);
        const bool spokenForToday = record.shownOnDay && *record.shownOnDay >= today;
        if (!spokenForToday && !countedSince(action, todayStarted)) {
            if (now < dueToday) {
                wakeNoLaterThan(plan.wakeAt, dueToday);
                continue;
            }
            if (action.countableNow) {
                record.shownOnDay = today;
                record.open = true;
                plan.show.push_back(action.slot);
                wakeNoLaterThan(plan.wakeAt, tomorrow);
                continue;
            }
            // Held by its cycle past its time: it may still speak today once it opens.
            if (action.heldUntil && *action.heldUntil > now && *action.heldUntil < tomorrow) {
                wakeNoLaterThan(plan.wakeAt, *action.heldUntil);
                continue;
            }
        }
        // Today is done for this action: next, tomorrow's time. Also when the clock was
        // set back below a day it spoke on: it stays quiet at each look until the clock
        // passes that day, and the wait never grows beyond a day, whatever the clock says.
        wakeNoLaterThan(plan.wakeAt, ReminderDueOn(today + 1, *action.remindAt, dayStartHour));
    }
    return plan;
}
