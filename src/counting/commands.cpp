#include "counting/commands.h"

#include <optional>

#include "app/form.h"
#include "common/date_time.h"
#include "common/language.h"
#include "counting/cycle_gate.h"
#include "platform/application.h"

std::int32_t AddWrapping(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t SubtractWrapping(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

namespace {

// Whether `gate` lets slot `n` be counted or undone on the values the commit just read
// under its lock: another writer (the command line, a second machine through a synced
// folder) may have counted since the menu showed.
bool gateAllowsNow(const RewardSlot& slot, bool (*gate)(const RewardSlot&, std::int64_t)) {
    const std::int64_t now = GateNow();
    return gate(GateReadingOf(slot, now), now);
}

}  // namespace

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

void TForm1::onCountChosen(TObject* sender) {
    const int n = static_cast<TComponent*>(sender)->tag();
    // One stamp for the count and every line it writes.
    const std::string stamp = NowText();
    std::optional<PointChange> change;
    // On file before the log line and the question, so a crash now loses nothing. The
    // count applies to the file's points as they are when it is saved.
    SaveChanges([&] {
        // Freed in the file since the menu showed, or counted there in this cycle:
        // nothing to count, and the next menu shows the item held.
        change.reset();
        if (SlotTable.at(n).registered() && gateAllowsNow(SlotTable[n], IsCycleOpenAt)) {
            change = CountSlot(SlotTable, *Settings, n, stamp);
        }
    });
    if (!change) {
        return;
    }
    const RewardSlot& slot = SlotTable[n];
    if (!change->goalReached) {
        LogCount(stamp, change->oldPoint, change->newPoint, slot.Name);
        return;
    }
    WriteHistory(stamp, change->oldPoint, change->newPoint, slot.Name, slot.GoalMessage);
    AskAtGoal(n, *change);
}

void TForm1::AskAtGoal(int n, const PointChange& change) {
    RewardSlot& slot = SlotTable.at(n);
    switch (MessageDlg(GoalQuestionText(slot), TMsgDlgType::mtCustom, mbYes | mbNo | mbCancel, 0)) {
        case mrYes:
            // The line names the points before the count, as the goal line does.
            resetPoints(n, change.stamp, change.oldPoint);
            break;
        case mrNo:
            onRegisterChosen(countItems[n]);
            break;
        default:
            break;
    }
}

void TForm1::resetPoints(int n, const std::string& stamp, std::int32_t loggedFrom) {
    SaveChanges([n] {
        RewardSlot& slot = SlotTable[n];
        slot.NowPoint = 0;
        slot.LastPointUpDateTime.clear();
        ShareSection(SlotTable, n);
    });
    WriteHistory(stamp, loggedFrom, 0, SlotTable[n].Name, ResetMessage);
}

void TForm1::onUndoChosen(TObject* sender) {
    const int n = static_cast<TComponent*>(sender)->tag();
    const std::string stamp = NowText();
    std::optional<PointChange> change;
    SaveChanges([&] {
        // Decided on the file as it is now, as a count is.
        change.reset();
        if (SlotTable.at(n).registered() && gateAllowsNow(SlotTable[n], CanUndoAt)) {
            change = UndoSlot(SlotTable, *Settings, n, stamp);
        }
    });
    if (change) {
        LogCount(stamp, change->oldPoint, change->newPoint, SlotTable[n].Name);
    }
}

void TForm1::onPauseChosen(TObject* sender) {
    const int n = static_cast<TComponent*>(sender)->tag();
    if (n < 0 || n >= SlotCount) {
        return;
    }
    pauseItems[n]->setEnabled(false);
}
