#include "model/reminder_planner.h"

#include <algorithm>

#include "base/date_time.h"

namespace {

std::int64_t dayOf(std::int64_t msecs) {
    // Floor division: the scale starts at day 1, but a value below it must not round up.
    return msecs >= 0 ? msecs / MSecsPerDay : -((-msecs + MSecsPerDay - 1) / MSecsPerDay);
}

std::int64_t startOfDay(std::int64_t day) {
    return day * MSecsPerDay;
}

std::int64_t dueOn(std::int64_t day, ReminderTime time) {
    return startOfDay(day) + std::int64_t{time.minutesIntoDay()} * 60'000;
}

bool countedSince(const ReminderAction& action, std::int64_t since) {
    return action.lastCountedAt && *action.lastCountedAt >= since;
}

void wakeNoLaterThan(std::optional<std::int64_t>& wakeAt, std::int64_t instant) {
    if (!wakeAt || instant < *wakeAt) {
        wakeAt = instant;
    }
}

}  // namespace

ReminderPlan PlanReminders(const std::vector<ReminderAction>& actions,
                           const ReminderRecords& records, std::int64_t now) {
    ReminderPlan plan;
    plan.records = records;
    const std::int64_t today = dayOf(now);
    const std::int64_t tomorrow = startOfDay(today + 1);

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
            const bool stillDue = sameDay && action.remindAt && action.countableNow &&
                                  !countedSince(action, startOfDay(today));
            if (stillDue) {
                // Taken away at midnight, unless something else takes it first.
                wakeNoLaterThan(plan.wakeAt, tomorrow);
            } else {
                record.open = false;
                plan.withdraw.push_back(action.slot);
            }
        }
        if (!action.remindAt) {
            continue;
        }
        const std::int64_t dueToday = dueOn(today, *action.remindAt);
        const bool spokenForToday = record.shownOnDay && *record.shownOnDay >= today;
        if (!spokenForToday && !countedSince(action, startOfDay(today))) {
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
        wakeNoLaterThan(plan.wakeAt, dueOn(today + 1, *action.remindAt));
    }
    return plan;
}
