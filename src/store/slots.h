#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "store/settings.h"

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

// The ten slots of the run, indexed by slot index.
extern RewardSlots SlotTable;

// The message a slot loaded without one shows at its goal.
extern const char* const DefaultGoalMessage;

class TIniFile2;

// Fills `slots` from the name keys of `settings` and the slots' sections of `iniFile`.
void LoadSlotsFrom(RewardSlots& slots, const TOption& settings, const std::string& iniFile);
// The same from the batch `ini`.
void LoadSlotsFrom(RewardSlots& slots, const TOption& settings, TIniFile2& ini);
// Writes the section of every registered slot into the batch `ini`.
void WriteSlotsTo(TIniFile2& ini, const RewardSlots& slots);
// The same in a batch of its own, committed at once; throws EIniFileException when the
// file cannot be written.
void SaveSlotsTo(const RewardSlots& slots, const std::string& iniFile);
// Gives slot `index` the defaults of a fresh registration and frees its name key.
void ClearSlotIn(RewardSlots& slots, TOption& settings, int index);

// True when the two names are one section to the INI file (ASCII letters compared
// without case).
bool SameSectionName(const std::string& a, const std::string& b);
// Two slots named alike share one section, so they are one record: after slot
// `changed` changed, every other registered slot of the same section takes its values,
// so that neither can later write stale values over the other.
void ShareSection(RewardSlots& slots, int changed);

// The same on SlotTable and Settings.
void LoadSlots();
void SaveSlots(TIniFile2& ini);
void ClearSlot(int index);

// Runs `action` on SlotTable and Settings and commits what it changed (with anything an
// earlier failed save still owes) in ONE atomic batch, through the run's IniStore: under
// our lock, on the file as it is now, writing only the keys whose values changed, so
// the file always holds the state before an action or after it, and nothing edited
// outside is reverted. Throws EIniFileException naming the file and the reason when it
// cannot be written; memory keeps every change for the next try.
//
// A process without a form: `Settings = new TIniter(); LoadAll();` then
// `SaveAll([&] { command on SlotTable and Settings; });`. The action may run more than
// once (when the file changed under it), each time on fresh values, so it only changes
// the state and leaves boxes and logs to the caller.
void SaveAll(const std::function<void()>& action = {});
