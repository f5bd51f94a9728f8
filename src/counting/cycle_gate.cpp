#include "counting/cycle_gate.h"

#include "app/form.h"
#include "common/date_time.h"

namespace {

std::int64_t floorTo(std::int64_t msecs, std::int64_t unit) {
    std::int64_t r = msecs % unit;
    if (r < 0) {
        r += unit;
    }
    return msecs - r;
}

}  // namespace

bool IsCycleOpenAt(const RewardSlot& slot, std::int64_t now) {
    if (slot.LastPointUpDateTime.empty() || slot.Cycle == 0) {
        return true;
    }
    const std::int64_t last = DateTimeTextToMSecs(slot.LastPointUpDateTime);
    const std::int64_t next = last + std::int64_t{slot.Cycle} * MSecsPerHour;
    if (slot.CyclePattern) {
        const std::int64_t unit = slot.Cycle == 1 ? MSecsPerHour : MSecsPerDay;
        return floorTo(now, unit) >= floorTo(next, unit);
    }
    return now >= next;
}

bool CanUndoAt(const RewardSlot& slot, std::int64_t now) {
    if (slot.Cycle == 0 && slot.NowPoint > 0) {
        return true;
    }
    if (slot.LastPointUpDateTime.empty()) {
        return false;
    }
    return !IsCycleOpenAt(slot, now);
}

std::int64_t GateNow() {
    LocalTime t = currentClock().now();
    t.millisecond = 0;
    return LocalTimeToMSecs(t);
}

bool TForm1::IsCycleOpen(int index) const {
    return IsCycleOpenAt(SlotTable.at(index), GateNow());
}

bool TForm1::CanUndo(int index) const {
    return CanUndoAt(SlotTable.at(index), GateNow());
}
