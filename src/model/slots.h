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

// One action and its reward, as its section of the INI file holds it (the key beside each
// field). An empty name means the slot is free, whatever the rest holds.
struct RewardSlot {
    std::string name;                 // the section's name, and Plaudex0n in the settings
    std::string registeredAt;         // ResistPlaudexDateTime
    std::string goalMessage;          // GoalMessage
    std::int32_t pointsPerCount = 0;  // Point
    std::int32_t goal = 0;            // Goal
    std::int32_t points = 0;          // NowPoint: collected toward the goal
    std::string lastCountAt;          // LastPointUpDateTime
    // Cycle, in hours: 0 none, 1 hourly, 24 daily, 168 weekly.
    std::int32_t cycleHours = 0;
    // CyclePattern. true: calendar-aligned; false: elapsed time.
    bool calendarCycle = false;
    // Equal. true: the goal is reached at >=; false: only at >.
    bool goalAtLeast = false;
    // RemindAt, exactly as the file holds it: empty for none, and a value that is no time
    // of day stays as written until the person sets the reminder in the form.
    std::string remindAt;
    // RemindDays, exactly as the file holds it: empty for every day, else the days of the
    // week its times hold on ("Mon,Wed,Fri"); a bad value stays as written, as RemindAt's.
    std::string remindDays;

    bool registered() const { return !name.empty(); }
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
