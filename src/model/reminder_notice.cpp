/*
 * Builds the notice texts in the program's language; 5 points toward a goal of 1000 read as
 * 5/1000.
 */
#include "model/reminder_notice.h"

#include "base/language.h"

std::string ReminderNoticeBody(const RewardSlot& slot) {
    return TrFormat("今日はまだカウントしていません（%s/%s ポイント）",
                    {std::to_string(slot.points), std::to_string(slot.goal)});
}

std::string FirstRunNoticeTitle() {
    return Tr("Plaudexカウンタへようこそ");
}

std::string FirstRunHint() {
    return Tr("アイコンを左クリックして「アクションを登録…」から始めましょう");
}
