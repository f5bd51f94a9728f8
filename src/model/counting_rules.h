#pragma once

#include <cstdint>
#include <string>

#include "model/slots.h"

// Counters wrap around at 32 bits, as the stored integers do, instead of overflowing.
std::int32_t AddWrapping(std::int32_t a, std::int32_t b);
std::int32_t SubtractWrapping(std::int32_t a, std::int32_t b);

// Whether the collected points of `slot` reach its goal (>= or >, by Equal).
bool GoalReached(const RewardSlot& slot);

// The question shown at the goal: the goal message (or the stock one when it is
// empty), the action's name in full-width parentheses, and whether to reset.
std::string GoalQuestionText(const RewardSlot& slot);

// What one count or undo did to its slot, for the history line and the reply.
struct PointChange {
    std::int32_t oldPoint = 0;
    std::int32_t newPoint = 0;
    // The one stamp of a count, for every line it writes; an undo takes its own.
    std::string stamp;
    bool goalReached = false;
};

// The count of slot `n` in memory: its points, its stamp and the two lifetime counters,
// shared with any slot of the same section. Neither saves nor logs; the caller does both,
// so the menu, another process's request and the offline command count alike.
PointChange CountSlot(RewardSlots& slots, Settings& settings, int n, const std::string& stamp);
// The undo of slot `n`'s last count in memory, the same way.
PointChange UndoSlot(RewardSlots& slots, Settings& settings, int n, const std::string& stamp);

// Slot `n` back to no points and no last count, shared with its section's twins.
void ResetSlot(RewardSlots& slots, int n);

// The history texts of what is not a count; files carry them, whatever the language.
inline constexpr const char* ResetMessage = "リセットしました。";
inline constexpr const char* RegisteredMessage = "登録・修正しました。";
inline constexpr const char* DeletedMessage = "削除しました。";
// A restore's line names the backup by its time ("2026-12-14 10:15:00") where other lines
// name an action, and moves no points: "「2026-12-14 10:15:00」のバックアップに戻しました。".
inline constexpr const char* RestoredMessage = "のバックアップに戻しました。";
