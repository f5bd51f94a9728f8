#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/settings.h"

// The ranges the registration form offers. The goal maximum also sets the width of
// the point numbers in the history log.
inline constexpr int PointMin = 1;
inline constexpr int PointMax = 10;
inline constexpr int GoalMin = 1;
inline constexpr int GoalMax = 10000;

// One reward slot. An empty Name means the slot is free, whatever the rest holds.
struct RewardSlot {
    std::string Name;
    std::string ResistPlaudexDateTime;
    std::string GoalMessage;
    std::int32_t Point = 0;
    std::int32_t Goal = 0;
    std::int32_t NowPoint = 0;
    std::string LastPointUpDateTime;
    // Hours: 0 none, 1 hourly, 24 daily, 168 weekly.
    std::int32_t Cycle = 0;
    // true: calendar-aligned; false: elapsed time.
    bool CyclePattern = false;
    // true: the goal is reached at >=; false: only at >.
    bool Equal = false;

    bool registered() const { return !Name.empty(); }
};

using RewardSlots = std::array<RewardSlot, SlotCount>;

// The message a slot loaded without one shows at its goal.
extern const char* const DefaultGoalMessage;

// Gives slot `index` the defaults of a fresh registration and frees its name key.
void ClearSlotIn(RewardSlots& slots, Settings& settings, int index);

// True when the two names are one section to the INI file (ASCII letters compared
// without case).
bool SameSectionName(const std::string& a, const std::string& b);
// Two slots named alike share one section, so they are one record: after slot
// `changed` changed, every other registered slot of the same section takes its values,
// so that neither can later write stale values over the other.
void ShareSection(RewardSlots& slots, int changed);
