#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/settings.h"
#include "model/slots.h"

// What --status tells, and how a command names an action.

// The slot `action` names: a single digit is a slot number (so a script's
// "--count 0" always means slot 0), anything else a registered name, matched byte for
// byte. -1 when it names no registered action.
int FindAction(const RewardSlots& slots, const std::string& action);

// The --status answer for people: one line per registered action. Every stamp must be
// readable (the caller clears those that are not).
std::string StatusLines(const RewardSlots& slots, const std::array<bool, SlotCount>& paused,
                        std::int64_t now);
// The --status --json answer: one object, keys named as the INI names them.
std::string StatusJson(const RewardSlots& slots, const Settings& settings,
                       const std::array<bool, SlotCount>& paused, std::int64_t now);
