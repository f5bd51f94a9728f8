#include "counting/commands.h"

#include "app/form.h"
#include "common/date_time.h"
#include "platform/application.h"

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
                                    ? std::string("たまには自分に「Plaudex」もいいんじゃない？")
                                    : slot.GoalMessage;
    return message + "\r\n" + "（" + slot.Name + "）" + "\r\n\r\n" +
           "※カウンタリセットしますか？　リセットせずに再設定するならば、いいえ。";
}

PointChange CountSlot(RewardSlots& slots, TOption& settings, int n, const std::string& stamp) {
    RewardSlot& slot = slots.at(n);
    PointChange change;
    change.oldPoint = slot.NowPoint;
    change.stamp = stamp;
    settings.SetAllClickCounter(AddWrapping(settings.GetAllClickCounter(), 1));
    settings.SetAllPointCounter(AddWrapping(settings.GetAllPointCounter(), slot.Point));
    slot.NowPoint = AddWrapping(slot.NowPoint, slot.Point);
    slot.LastPointUpDateTime = stamp;
    ShareSection(slots, n);
    change.newPoint = slot.NowPoint;
    change.goalReached = GoalReached(slot);
    return change;
}

PointChange UndoSlot(RewardSlots& slots, TOption& settings, int n, const std::string& stamp) {
    RewardSlot& slot = slots.at(n);
    PointChange change;
    change.oldPoint = slot.NowPoint;
    change.stamp = stamp;
    settings.SetAllClickCounter(SubtractWrapping(settings.GetAllClickCounter(), 1));
    settings.SetAllPointCounter(SubtractWrapping(settings.GetAllPointCounter(), slot.Point));
    slot.NowPoint = slot.Point <= slot.NowPoint ? SubtractWrapping(slot.NowPoint, slot.Point) : 0;
    slot.LastPointUpDateTime.clear();
    ShareSection(slots, n);
    change.newPoint = slot.NowPoint;
    return change;
}

void TForm1::popPlaudex00Click(TObject* sender) {
    const int n = static_cast<TComponent*>(sender)->tag();
    const PointChange change = CountSlot(SlotTable, *Settings, n, NowText());
    // On file before the log line and the question, so a crash now loses nothing.
    SaveChanges();
    if (!change.goalReached) {
        LogCount(change.stamp, change.oldPoint, change.newPoint, SlotTable[n].Name);
        return;
    }
    WriteHistory(change.stamp, change.oldPoint, change.newPoint, SlotTable[n].Name,
                 SlotTable[n].GoalMessage);
    AskAtGoal(n, change);
}

void TForm1::AskAtGoal(int n, const PointChange& change) {
    RewardSlot& slot = SlotTable.at(n);
    switch (MessageDlg(GoalQuestionText(slot), TMsgDlgType::mtCustom, mbYes | mbNo | mbCancel, 0)) {
        case mrYes:
            slot.NowPoint = 0;
            slot.LastPointUpDateTime.clear();
            ShareSection(SlotTable, n);
            SaveChanges();
            WriteHistory(change.stamp, change.oldPoint, 0, slot.Name, ResetMessage);
            break;
        case mrNo:
            popResist00Click(popPlaudex[n]);
            break;
        default:
            break;
    }
}

void TForm1::popUndo00Click(TObject* sender) {
    const int n = static_cast<TComponent*>(sender)->tag();
    const PointChange change = UndoSlot(SlotTable, *Settings, n, NowText());
    SaveChanges();
    LogCount(change.stamp, change.oldPoint, change.newPoint, SlotTable[n].Name);
}

void TForm1::popEnabled00Click(TObject* sender) {
    const int n = static_cast<TComponent*>(sender)->tag();
    if (n < 0 || n >= SlotCount) {
        return;
    }
    popEnabled[n]->setEnabled(false);
}
