/*
 * Builds, at compile time, the two tables that tie each INI key to the settings or action field it
 * fills, with its kind, its merge role and its default. Small constexpr builders each set one
 * member pointer and leave the others null, which is how a reader of the table knows which field
 * to use. The accessors at the end hand out views of these constant tables, so nothing is
 * allocated or changed at run time and no call order is needed.
 */
#include "service/ini_keys.h"

namespace {

using K = KeyRole;
using V = KeyValue;

constexpr SettingsKey settingsText(std::string_view name, K role, std::string Settings::*field) {
    // Only name, kind and role are given here; every other member keeps its initializer from
    // IniKey, so the pointers not set below stay null.
    SettingsKey key{name, V::Text, role};
    key.text = field;
    return key;
}

constexpr SettingsKey settingsCounter(std::string_view name, K role,
                                      std::int32_t Settings::*field) {
    SettingsKey key{name, V::Integer, role};
    key.number = field;
    // Independent of the role: ExeCounter is a RunRecord, which a merge leaves to each version,
    // yet it still carries this flag.
    key.counter = true;
    return key;
}

constexpr SettingsKey settingsFlag(std::string_view name, bool Settings::*field, bool byDefault) {
    SettingsKey key{name, V::Boolean, K::Choice};
    key.flag = field;
    key.flagDefault = byDefault;
    return key;
}

// A choice written only once made, so that older files stay as they were.
constexpr SettingsKey settingsOptionalNumber(std::string_view name, std::int32_t Settings::*field) {
    SettingsKey key{name, V::Integer, K::Choice};
    key.number = field;
    // numberDefault stays 0, so an hour of 0 equals a missing key.
    key.optional = true;
    return key;
}

constexpr SettingsKey actionName(int index) {
    // One index picks both the key name and the array element, so 3 gives Plaudex03 and
    // actionNames[3]. An index out of range does not compile, since the table is constexpr.
    SettingsKey key{ini_key::ActionName[static_cast<std::size_t>(index)], V::Text, K::Choice};
    key.names = &Settings::actionNames;
    key.index = index;
    return key;
}

// The order is the order of a first run's file. The slots are listed by hand, so a larger
// SlotCount needs more entries here.
constexpr SettingsKey kSettingsKeys[] = {
    settingsText(ini_key::InstallDateTime, K::RunRecord, &Settings::installedAt),
    settingsText(ini_key::LastExeDateTime, K::RunRecord, &Settings::lastStartedAt),
    settingsText(ini_key::LastExitDateTime, K::RunRecord, &Settings::lastExitedAt),
    settingsCounter(ini_key::ExeCounter, K::RunRecord, &Settings::startCount),
    settingsCounter(ini_key::AllClickCounter, K::LifetimeTotal, &Settings::allClickCount),
    settingsCounter(ini_key::AllPointCounter, K::LifetimeTotal, &Settings::allPointCount),
    actionName(0),
    actionName(1),
    actionName(2),
    actionName(3),
    actionName(4),
    actionName(5),
    actionName(6),
    actionName(7),
    actionName(8),
    actionName(9),
    settingsFlag(ini_key::NowPointHide, &Settings::showCountStatus, true),
    settingsFlag(ini_key::ClickHistory, &Settings::clickHistory, false),
    settingsOptionalNumber(ini_key::DayStartHour, &Settings::dayStartHour),
    settingsOptionalNumber(ini_key::IconShows, &Settings::iconShows),
};

constexpr ActionKey actionText(std::string_view name, K role, std::string RewardSlot::*field) {
    ActionKey key{name, V::Text, role};
    key.text = field;
    return key;
}

constexpr ActionKey actionNumber(std::string_view name, K role, std::int32_t RewardSlot::*field,
                                 std::int32_t byDefault) {
    ActionKey key{name, V::Integer, role};
    key.number = field;
    key.numberDefault = byDefault;
    return key;
}

constexpr ActionKey actionFlag(std::string_view name, bool RewardSlot::*field, bool byDefault) {
    ActionKey key{name, V::Boolean, K::Choice};
    key.flag = field;
    key.flagDefault = byDefault;
    return key;
}

constexpr ActionKey points() {
    ActionKey key = actionNumber(ini_key::NowPoint, K::Points, &RewardSlot::points, 0);
    key.counter = true;
    return key;
}

constexpr ActionKey goalMessage() {
    ActionKey key = actionText(ini_key::GoalMessage, K::Choice, &RewardSlot::goalMessage);
    // Without this flag a missing key would load as empty text.
    key.stockGoalMessage = true;
    return key;
}

// A choice written only once made, so that older files stay as they were.
constexpr ActionKey actionOptionalText(std::string_view name, std::string RewardSlot::*field) {
    ActionKey key = actionText(name, K::Choice, field);
    key.optional = true;
    return key;
}

// ReadLogsApart's undo reads Point with its own fallback of 1, so that default must change in both
// places.
constexpr ActionKey kActionKeys[] = {
    actionText(ini_key::ResistPlaudexDateTime, K::Choice, &RewardSlot::registeredAt),
    goalMessage(),
    actionNumber(ini_key::Point, K::Choice, &RewardSlot::pointsPerCount, 1),
    actionNumber(ini_key::Goal, K::Choice, &RewardSlot::goal, 1000),
    points(),
    actionText(ini_key::LastPointUpDateTime, K::LastCount, &RewardSlot::lastCountAt),
    actionNumber(ini_key::Cycle, K::Choice, &RewardSlot::cycleHours, 24),
    actionFlag(ini_key::CyclePattern, &RewardSlot::calendarCycle, true),
    actionFlag(ini_key::Equal, &RewardSlot::goalAtLeast, true),
    actionOptionalText(ini_key::RemindAt, &RewardSlot::remindAt),
    actionOptionalText(ini_key::RemindDays, &RewardSlot::remindDays),
};

}  // namespace

std::span<const SettingsKey> SettingsKeys() {
    return kSettingsKeys;
}

std::span<const ActionKey> ActionKeys() {
    return kActionKeys;
}

std::string_view ActionNameKey(int index) {
    // at() checks the range: a negative index becomes a huge size_t and throws std::out_of_range.
    return ini_key::ActionName.at(static_cast<std::size_t>(index));
}
