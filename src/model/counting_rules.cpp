#include "model/counting_rules.h"

#include "base/language.h"

std::int32_t AddWrapping(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t SubtractWrapping(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

bool GoalReached(const RewardSlot& slot) {
    return slot.NowPoint > slot.Goal || (slot.NowPoint == slot.Goal && slot.Equal);
}

std::string GoalQuestionText(const RewardSlot& slot) {
    const std::string message = slot.GoalMessage.empty()
                                    ? std::string(Tr("たまには自分に「Plaudex」もいいんじゃない？"))
                                    : slot.GoalMessage;
    return message + "\r\n" + TrFormat("（%s）", {slot.Name}) + "\r\n\r\n" +
           Tr("※カウンタリセットしますか？　リセットせずに再設定するならば、いいえ。");
}

PointChange CountSlot(RewardSlots& slots, Settings& settings, int n, const std::string& stamp) {
    RewardSlot& slot = slots.at(n);
    PointChange change;
    change.oldPoint = slot.NowPoint;
    change.stamp = stamp;
    settings.allClickCount = AddWrapping(settings.allClickCount, 1);
    settings.allPointCount = AddWrapping(settings.allPointCount, slot.Point);
    slot.NowPoint = AddWrapping(slot.NowPoint, slot.Point);
    slot.LastPointUpDateTime = stamp;
    ShareSection(slots, n);
    change.newPoint = slot.NowPoint;
    change.goalReached = GoalReached(slot);
    return change;
}

PointChange UndoSlot(RewardSlots& slots, Settings& settings, int n, const std::string& stamp) {
    RewardSlot& slot = slots.at(n);
    PointChange change;
    change.oldPoint = slot.NowPoint;
    change.stamp = stamp;
    settings.allClickCount = SubtractWrapping(settings.allClickCount, 1);
    settings.allPointCount = SubtractWrapping(settings.allPointCount, slot.Point);
    slot.NowPoint = slot.Point <= slot.NowPoint ? SubtractWrapping(slot.NowPoint, slot.Point) : 0;
    slot.LastPointUpDateTime.clear();
    ShareSection(slots, n);
    change.newPoint = slot.NowPoint;
    return change;
}

void ResetSlot(RewardSlots& slots, int n) {
    RewardSlot& slot = slots.at(n);
    slot.NowPoint = 0;
    slot.LastPointUpDateTime.clear();
    ShareSection(slots, n);
}
