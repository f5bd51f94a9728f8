#include "model/cycle_gate.h"

#include "base/clock.h"
#include "base/date_time.h"

namespace {

std::int64_t floorTo(std::int64_t msecs, std::int64_t unit) {
    std::int64_t r = msecs % unit;
    if (r < 0) {
        r += unit;
    }
    return msecs - r;
}

}  // namespace

std::optional<std::int64_t> CycleHeldUntil(const RewardSlot& slot, std::int64_t now,
                                           int dayStartHour) {
    if (slot.lastCountAt.empty() || slot.cycleHours == 0) {
        return std::nullopt;
    }
    const std::int64_t last = DateTimeTextToMSecs(slot.lastCountAt);
    const std::int64_t cycle = std::int64_t{slot.cycleHours} * MSecsPerHour;
    // A stamp further ahead than one cycle comes from a clock that was wrong (here or on
    // a machine the file was synced from), not from a count: trusting it would keep the
    // action closed until that future date. A stamp less far ahead (a small correction,
    // a daylight-saving change) still holds the gate, so the cap stays.
    if (last - now > cycle) {
        return std::nullopt;
    }
    std::int64_t next = last + cycle;
    if (slot.calendarCycle) {
        // Both moments cut to the start of their hour or day compare as `now` against
        // the cut `next`, since that cut is itself a whole hour or day.
        next = slot.cycleHours == 1 ? floorTo(next, MSecsPerHour)
                                    : DayStartOf(DayNumberOf(next, dayStartHour), dayStartHour);
    }
    if (now >= next) {
        return std::nullopt;
    }
    return next;
}

bool IsCycleOpenAt(const RewardSlot& slot, std::int64_t now, int dayStartHour) {
    return !CycleHeldUntil(slot, now, dayStartHour).has_value();
}

bool CanUndoAt(const RewardSlot& slot, std::int64_t now, int dayStartHour) {
    if (slot.cycleHours == 0 && slot.points > 0) {
        return true;
    }
    if (slot.lastCountAt.empty()) {
        return false;
    }
    return !IsCycleOpenAt(slot, now, dayStartHour);
}

RewardSlot GateReadingOf(const RewardSlot& slot, std::int64_t now, std::string* unreadable) {
    try {
        (void)CycleHeldUntil(slot, now);
        return slot;
    } catch (const ConvertError& e) {
        if (unreadable != nullptr) {
            *unreadable = e.what();
        }
        RewardSlot unstamped = slot;
        unstamped.lastCountAt.clear();
        return unstamped;
    }
}
