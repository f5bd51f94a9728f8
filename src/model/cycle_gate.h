#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/slots.h"

// Whether `slot` may be counted at `now` (local wall-clock milliseconds, whole seconds).
// A cycle reopens a full cycle after the last count (elapsed type) or at the start of
// the clock hour (hourly) or day (any other cycle) that holds that moment (periodic
// type); that day starts at `dayStartHour` o'clock (see DayNumberOf), which moves
// nothing but the periodic cycles of a day or more. A stamp later than `now` by more
// than one cycle is no evidence of a count and leaves the gate open; one exactly a cycle
// ahead still holds it. Throws ConvertError when the stamp of the last count cannot be
// read.
bool IsCycleOpenAt(const RewardSlot& slot, std::int64_t now, int dayStartHour = 0);

// When the cycle of `slot` lets it be counted again, if it holds it closed at `now`;
// nothing when the gate is open. The one place the gate's arithmetic lives.
std::optional<std::int64_t> CycleHeldUntil(const RewardSlot& slot, std::int64_t now,
                                           int dayStartHour = 0);

// Whether the last count of `slot` may be undone at `now`: a slot without a cycle
// whenever it has points, a slot with a cycle while its last count still holds the
// gate closed.
bool CanUndoAt(const RewardSlot& slot, std::int64_t now, int dayStartHour = 0);

// `slot` as the gate reads it at `now`: a stamp of the last count that cannot be read (a
// hand edit) counts as none, so one bad value never blocks a command, the menus or Exit.
// `unreadable`, when given, gets the reason when that happened.
RewardSlot GateReadingOf(const RewardSlot& slot, std::int64_t now,
                         std::string* unreadable = nullptr);
