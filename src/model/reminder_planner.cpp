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

std::vector<std::int64_t> RemindersDueOn(std::int64_t day, const ReminderSchedule& schedule,
                                         int dayStartHour) {
    std::vector<std::int64_t> due;
    if (!schedule.days[static_cast<std::size_t>(WeekdayOfDay(day))]) {
        return due;
    }
    for (const ReminderTime time : schedule.times) {
        due.push_back(ReminderDueOn(day, time, dayStartHour));
    }
    // A time before the day's start is the day's last hours, on the next date.
    std::sort(due.begin(), due.end());
    return due;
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
        const bool countedToday = countedSince(action, todayStarted);
        if (record.open) {
            const bool sameDay = record.shownOnDay && *record.shownOnDay == today;
            // Still open today (StillOpenToday), by the day's start worked out above.
            const bool stillDue =
                sameDay && action.schedule.on() && action.countableNow && !countedToday;
            if (stillDue) {
                // Taken away when the day ends, unless something else takes it first.
                wakeNoLaterThan(plan.wakeAt, tomorrow);
            } else {
                record.open = false;
                plan.withdraw.push_back(action.slot);
            }
        }
        if (!action.schedule.on()) {
            continue;
        }
        if (!countedToday) {
            // The latest of today's times that has come, and the next one to come.
            std::optional<std::int64_t> passed;
            std::optional<std::int64_t> coming;
            for (const std::int64_t due : RemindersDueOn(today, action.schedule, dayStartHour)) {
                if (due <= now) {
                    passed = due;
                } else if (!coming && (!record.spokeFor || due > *record.spokeFor)) {
                    coming = due;
                }
            }
            // Said already, also when the clock was set back below a time it spoke for:
            // it stays quiet at each look until the clock passes that time again.
            const bool said = passed && record.spokeFor && *record.spokeFor >= *passed;
            if (passed && !said) {
                if (action.countableNow) {
                    record.shownOnDay = today;
                    record.spokeFor = *passed;
                    record.open = true;
                    plan.show.push_back(action.slot);
                    wakeNoLaterThan(plan.wakeAt, tomorrow);
                } else if (action.heldUntil && *action.heldUntil > now &&
                           *action.heldUntil < tomorrow) {
                    // Held by its cycle past its time: it may still speak today once it
                    // opens.
                    wakeNoLaterThan(plan.wakeAt, *action.heldUntil);
                }
            }
            if (coming) {
                wakeNoLaterThan(plan.wakeAt, *coming);
                continue;
            }
        }
        // Today is done for this action: next, the first time of the next day it is
        // reminded on, a week ahead at the most.
        for (std::int64_t day = today + 1; day <= today + DaysInWeek; ++day) {
            const std::vector<std::int64_t> due =
                RemindersDueOn(day, action.schedule, dayStartHour);
            if (!due.empty()) {
                wakeNoLaterThan(plan.wakeAt, due.front());
                break;
            }
        }
    }
    return plan;
}
