#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/settings.h"
#include "model/slots.h"

// What --status tells, and how a command names an action.

// The slot `action` names: a single digit is a slot number (so a script's
// "--count 0" always means slot 0), anything else a registered name, matched byte for
// byte. -1 when it names no registered action.
int FindAction(const RewardSlots& slots, const std::string& action);

// The --status answer for people: one line per registered action. Every stamp must be
// readable (the caller clears those that are not). `dayStartHour` as the cycle gate
// takes it.
std::string StatusLines(const RewardSlots& slots, const std::array<bool, SlotCount>& paused,
                        std::int64_t now, int dayStartHour = 0);
// The --status --json answer: one object, keys named as the INI names them. The day
// starts at `settings.dayStartHour`.
std::string StatusJson(const RewardSlots& slots, const Settings& settings,
                       const std::array<bool, SlotCount>& paused, std::int64_t now);

// Where one registered action stands at `now`: paused, or held by its cycle until when.
// What the tooltip shows and the reminders plan by; a stamp that cannot be read counts as
// none, as in the menus.
struct ActionStanding {
    int slot = 0;
    bool paused = false;
    std::optional<std::int64_t> heldUntil;
    bool countable() const { return !paused && !heldUntil; }
};
std::vector<ActionStanding> StandingsAt(const RewardSlots& slots,
                                        const std::array<bool, SlotCount>& paused, std::int64_t now,
                                        int dayStartHour = 0);
