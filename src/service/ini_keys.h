#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "model/settings.h"
#include "model/slots.h"

// Every key of the INI file, declared once: its name as the file spells it, the field
// that holds it, and what a merge of two machines' versions does with it. Loading,
// saving, the check of the counts, the journal and the merge all read these tables, so a
// key is spelled here and nowhere else.

namespace ini_key {
// The settings section (named after the executable, `[plaudex]`).
inline constexpr std::string_view InstallDateTime = "InstallDateTime";
inline constexpr std::string_view LastExeDateTime = "LastExeDateTime";
inline constexpr std::string_view LastExitDateTime = "LastExitDateTime";
inline constexpr std::string_view ExeCounter = "ExeCounter";
inline constexpr std::string_view AllClickCounter = "AllClickCounter";
inline constexpr std::string_view AllPointCounter = "AllPointCounter";
inline constexpr std::array<std::string_view, SlotCount> ActionName = {
    "Plaudex00", "Plaudex01", "Plaudex02", "Plaudex03", "Plaudex04",
    "Plaudex05", "Plaudex06", "Plaudex07", "Plaudex08", "Plaudex09"};
inline constexpr std::string_view NowPointHide = "NowPointHide";
inline constexpr std::string_view ClickHistory = "ClickHistory";
// The hour the person's day starts at, 0 to 23 (missing: midnight).
inline constexpr std::string_view DayStartHour = "DayStartHour";
// What the tray icon shows over the mark: 0 nothing, 1 what is still open today, 2 the
// progress to the next reward (missing: nothing).
inline constexpr std::string_view IconShows = "IconShows";
// Which journal events the file holds (see version_vector.h); no field of the settings.
inline constexpr std::string_view Merged = "Merged";

// An action's section (named after the action).
inline constexpr std::string_view ResistPlaudexDateTime = "ResistPlaudexDateTime";
inline constexpr std::string_view GoalMessage = "GoalMessage";
inline constexpr std::string_view Point = "Point";
inline constexpr std::string_view Goal = "Goal";
inline constexpr std::string_view NowPoint = "NowPoint";
inline constexpr std::string_view LastPointUpDateTime = "LastPointUpDateTime";
inline constexpr std::string_view Cycle = "Cycle";
inline constexpr std::string_view CyclePattern = "CyclePattern";
inline constexpr std::string_view Equal = "Equal";
inline constexpr std::string_view RemindAt = "RemindAt";
// The days of the week RemindAt holds on (`Mon,Wed,Fri`); missing or empty: every day.
inline constexpr std::string_view RemindDays = "RemindDays";
}  // namespace ini_key

// What becomes of a key when two machines' versions of the file meet.
enum class KeyRole {
    // A record of this machine's runs (their times, their number): each version keeps
    // its own, and a difference is nobody's business.
    RunRecord,
    // What the person chose (names, options, an action's settings): the current file's
    // value stays, and a copy that holds another is listed.
    Choice,
    // A lifetime counter: the sum of every machine's changes.
    LifetimeTotal,
    // An action's points: every machine's changes replayed in the order they were made.
    Points,
    // The stamp of an action's last count: set by that replay.
    LastCount,
};

enum class KeyValue { Text, Integer, Boolean };

// One key of a section and the field of `Record` that holds it: exactly one of `text`,
// `number`, `flag` and `names` is set (`names` with the slot `index`).
template <typename Record>
struct IniKey {
    std::string_view name;
    KeyValue value = KeyValue::Text;
    KeyRole role = KeyRole::Choice;
    std::string Record::*text = nullptr;
    std::int32_t Record::*number = nullptr;
    bool Record::*flag = nullptr;
    std::array<std::string, SlotCount> Record::*names = nullptr;
    int index = 0;
    // What a missing key (or one that does not read as its kind) loads as.
    std::int32_t numberDefault = 0;
    bool flagDefault = false;
    // A key that older files lack: written only once it holds something other than what
    // a missing key reads as, so a file without the feature stays byte for byte as it was.
    bool optional = false;
    // A counter several writers add to (two processes, two machines): a change a failed
    // commit still owes is added to the file's value, not written over it.
    bool counter = false;
    // The text default is the empty text, or the stock goal message where set.
    bool stockGoalMessage = false;
};

using SettingsKey = IniKey<Settings>;
using ActionKey = IniKey<RewardSlot>;

// In the order a first run writes them.
std::span<const SettingsKey> SettingsKeys();
std::span<const ActionKey> ActionKeys();

// The settings key that names the action of slot `index` (0 to 9): Plaudex00 … Plaudex09.
std::string_view ActionNameKey(int index);
