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
    const std::int64_t cycle = std::int64_t{slot.Cycle} * MSecsPerHour;
    // A stamp further ahead than one cycle comes from a clock that was wrong (here or on
    // a machine the file was synced from), not from a count: trusting it would keep the
    // action closed until that future date. A stamp less far ahead (a small correction,
    // a daylight-saving change) still holds the gate, so the cap stays.
    if (last - now > cycle) {
        return true;
    }
    const std::int64_t next = last + cycle;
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
