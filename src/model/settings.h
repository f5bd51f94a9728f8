#pragma once

#include <array>
#include <cstdint>
#include <string>

inline constexpr int SlotCount = 10;

// The program's settings section in memory: the run's statistics, the ten actions' names
// and the two options. Knows nothing of files; the INI keys are named beside each field.
struct Settings {
    std::string installedAt;         // InstallDateTime
    std::string lastStartedAt;       // LastExeDateTime
    std::string lastExitedAt;        // LastExitDateTime
    std::int32_t startCount = 0;     // ExeCounter
    std::int32_t allClickCount = 0;  // AllClickCounter
    std::int32_t allPointCount = 0;  // AllPointCounter
    // Plaudex00 … Plaudex09: the name of the action in each slot, empty when it is free.
    std::array<std::string, SlotCount> actionNames;
    // Whether the registration form shows an action's points and last count; stored as
    // NowPointHide, whose name says the opposite of what it holds.
    bool showCountStatus = true;
    bool clickHistory = false;  // ClickHistory
    // DayStartHour: the hour (0 to 23) the person's day starts at, for everything that
    // means "a day" (see DayNumberOf); 0, midnight, when the key is missing.
    std::int32_t dayStartHour = 0;
    // IconShows: what the tray icon shows over the mark (see IconShowsOf); 0, nothing,
    // when the key is missing.
    std::int32_t iconShows = 0;
};
