/*
 * Changes a slot's points, its count stamp and the lifetime counters in memory. Counting, undoing
 * and resetting each finish their edits to the slot before calling ShareSection, which copies the
 * whole record to its twins, so an edit made after that call would leave them stale. A reset
 * leaves the lifetime counters alone.
 */
#include "model/counting_rules.h"

#include "base/language.h"

std::int32_t AddWrapping(std::int32_t a, std::int32_t b) {
    // Unsigned arithmetic wraps by definition where signed overflow is undefined: 2147483647 plus
    // 1 gives -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t SubtractWrapping(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

bool GoalReached(const RewardSlot& slot) {
    return slot.points > slot.goal || (slot.points == slot.goal && slot.goalAtLeast);
}

std::string GoalQuestionText(const RewardSlot& slot) {
    const std::string message = slot.goalMessage.empty()
                                    ? std::string(Tr("たまには自分に「Plaudex」もいいんじゃない？"))
                                    : slot.goalMessage;
    return message + "\r\n" + TrFormat("（%s）", {slot.name}) + "\r\n\r\n" +
           Tr("※カウンタリセットしますか？　リセットせずに再設定するならば、いいえ。");
}

PointChange CountSlot(RewardSlots& slots, Settings& settings, int n, const std::string& stamp) {
    RewardSlot& slot = slots.at(n);
    PointChange change;
    change.oldPoint = slot.points;
    change.stamp = stamp;
    settings.allClickCount = AddWrapping(settings.allClickCount, 1);
    settings.allPointCount = AddWrapping(settings.allPointCount, slot.pointsPerCount);
    slot.points = AddWrapping(slot.points, slot.pointsPerCount);
    slot.lastCountAt = stamp;
    ShareSection(slots, n);
    change.newPoint = slot.points;
    change.goalReached = GoalReached(slot);
    return change;
}

PointChange UndoSlot(RewardSlots& slots, Settings& settings, int n, const std::string& stamp) {
    RewardSlot& slot = slots.at(n);
    PointChange change;
    change.oldPoint = slot.points;
    change.stamp = stamp;
    settings.allClickCount = SubtractWrapping(settings.allClickCount, 1);
    settings.allPointCount = SubtractWrapping(settings.allPointCount, slot.pointsPerCount);
    // The slot stops at 0 instead of going negative: 3 points at 5 per count leave 0, while
    // allPointCount still drops by 5.
    slot.points =
        slot.pointsPerCount <= slot.points ? SubtractWrapping(slot.points, slot.pointsPerCount) : 0;
    // The stamp before this one is not kept; clearing it opens the cycle gate and makes CanUndoAt
    // refuse a second undo when the slot has a cycle.
    slot.lastCountAt.clear();
    ShareSection(slots, n);
    change.newPoint = slot.points;
    return change;
}

void ResetSlot(RewardSlots& slots, int n) {
    RewardSlot& slot = slots.at(n);
    slot.points = 0;
    slot.lastCountAt.clear();
    ShareSection(slots, n);
}
