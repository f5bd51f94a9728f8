#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/reminder_planner.h"
#include "model/slots.h"
#include "model/status.h"

// What the person asked the tray icon to show over the program's mark, as IconShows in
// the settings section holds it: 0 (or missing) nothing, 1 how many actions are still
// open today, 2 how near the next reward is.
enum class IconShows : std::int32_t { Nothing = 0, OpenToday = 1, Progress = 2 };

// The choice a stored value means; a value no choice has (a hand edit) means nothing.
IconShows IconShowsOf(std::int32_t stored);

// What the tray icon shows, as a description each desktop draws in its own way at the
// sizes it needs: the bare mark, a number on it, or how full the way to a goal is.
struct IconFace {
    enum class Kind { Mark, OpenCount, Progress };
    Kind kind = Kind::Mark;
    // OpenCount: how many actions are still open today, 1 to 10.
    int openCount = 0;
    // Progress: how far the action nearest its goal has come, in thousandths, rounded
    // down: 0 to 999, and 1000 (full) only while an action stands at its goal.
    int progressPerMille = 0;
    // Progress: an action stands at its goal; full, with a mark of its own.
    bool goalReached = false;

    static IconFace OpenCountOf(int count) {
        IconFace face;
        face.kind = Kind::OpenCount;
        face.openCount = count;
        return face;
    }
    static IconFace ProgressOf(int perMille, bool goalReached = false) {
        IconFace face;
        face.kind = Kind::Progress;
        face.progressPerMille = perMille;
        face.goalReached = goalReached;
        return face;
    }

    friend bool operator==(const IconFace&, const IconFace&) = default;
};

// The face and, when time alone will change it, the instant it does (an action counted
// today opens again when the next day starts, one held by its cycle when the cycle
// opens): the program looks again then, and at nothing else.
struct IconFacePlan {
    IconFace face;
    std::optional<std::int64_t> changesAt;
};

// The face of `shows` at `now` for the registered actions of `slots`, each where it
// stands (`standings`, as StandingsAt tells). An action is still open as a reminder
// would still speak for it (StillOpenToday); the progress is the largest points/goal
// among the actions short of their goal.
IconFacePlan PlanIconFace(IconShows shows, const RewardSlots& slots,
                          const std::vector<ActionStanding>& standings, std::int64_t now,
                          int dayStartHour = 0);
