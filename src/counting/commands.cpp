#include "counting/commands.h"

#include "app/form.h"
#include "common/date_time.h"
#include "common/language.h"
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
                                    ? std::string(Tr("たまには自分に「Plaudex」もいいんじゃない？"))
                                    : slot.GoalMessage;
    return message + "\r\n" + TrFormat("（%s）", {slot.Name}) + "\r\n\r\n" +
           Tr("※カウンタリセットしますか？　リセットせずに再設定するならば、いいえ。");
}

void TForm1::popPlaudex00Click(TObject* sender) {
    const int n = static_cast<TComponent*>(sender)->tag();
    RewardSlot& slot = SlotTable.at(n);
    // One stamp for the count and every line it writes.
    const std::string stamp = NowText();
    std::int32_t old = 0;
    bool counted = false;
    // On file before the log line and the question, so a crash now loses nothing. The
    // count applies to the file's points as they are when it is saved.
    SaveChanges([&] {
        // Freed in the file since the menu showed: nothing to count.
        counted = slot.registered();
        if (!counted) {
            return;
        }
        old = slot.NowPoint;
        Settings->SetAllClickCounter(AddWrapping(Settings->GetAllClickCounter(), 1));
        Settings->SetAllPointCounter(AddWrapping(Settings->GetAllPointCounter(), slot.Point));
        slot.NowPoint = AddWrapping(slot.NowPoint, slot.Point);
        slot.LastPointUpDateTime = stamp;
        ShareSection(SlotTable, n);
    });
    if (!counted) {
        return;
    }

    if (!GoalReached(slot)) {
        LogCount(stamp, old, slot.NowPoint, slot.Name);
        return;
    }
    const std::int32_t reached = slot.NowPoint;
    WriteHistory(stamp, old, reached, slot.Name, slot.GoalMessage);
    switch (MessageDlg(GoalQuestionText(slot), TMsgDlgType::mtCustom, mbYes | mbNo | mbCancel, 0)) {
        case mrYes:
            SaveChanges([&] {
                slot.NowPoint = 0;
                slot.LastPointUpDateTime.clear();
                ShareSection(SlotTable, n);
            });
            WriteHistory(stamp, old, 0, slot.Name, ResetMessage);
            break;
        case mrNo:
            popResist00Click(sender);
            break;
        default:
            break;
    }
}

void TForm1::popUndo00Click(TObject* sender) {
    const int n = static_cast<TComponent*>(sender)->tag();
    RewardSlot& slot = SlotTable.at(n);
    std::int32_t old = 0;
    bool undone = false;
    SaveChanges([&] {
        undone = slot.registered();
        if (!undone) {
            return;
        }
        old = slot.NowPoint;
        Settings->SetAllClickCounter(SubtractWrapping(Settings->GetAllClickCounter(), 1));
        Settings->SetAllPointCounter(SubtractWrapping(Settings->GetAllPointCounter(), slot.Point));
        slot.NowPoint =
            slot.Point <= slot.NowPoint ? SubtractWrapping(slot.NowPoint, slot.Point) : 0;
        slot.LastPointUpDateTime.clear();
        ShareSection(SlotTable, n);
    });
    if (undone) {
        LogCount(NowText(), old, slot.NowPoint, slot.Name);
    }
}

void TForm1::popEnabled00Click(TObject* sender) {
    const int n = static_cast<TComponent*>(sender)->tag();
    if (n < 0 || n >= SlotCount) {
        return;
    }
    popEnabled[n]->setEnabled(false);
}
