#pragma once

#include <cstdint>
#include <string>

#include "store/slots.h"

// Counters wrap around at 32 bits, as the stored integers do, instead of overflowing.
std::int32_t AddWrapping(std::int32_t a, std::int32_t b);
std::int32_t SubtractWrapping(std::int32_t a, std::int32_t b);

// Whether the collected points of `slot` reach its goal (>= or >, by Equal).
bool GoalReached(const RewardSlot& slot);

// The question shown at the goal: the goal message (or the stock one when it is
// empty), the action's name in full-width parentheses, and whether to reset.
std::string GoalQuestionText(const RewardSlot& slot);

inline constexpr const char* ResetMessage = "リセットしました。";
