/*
 * Builds the tray's two popup menus once and later redraws their captions, check marks and enabled
 * states from a session. The constructor creates the items and ties their handlers to a command
 * object, so a choice travels from the item through a small lambda to one command method. For the
 * per-slot items the slot index travels along as the item's tag and comes back as the command's
 * argument. A refresh only reads the session and rewrites the existing items; it adds and removes
 * none, so the item pointers stay the same from construction on.
 */
#include "ui/tray_menus.h"

#include <cstdio>

#include "base/date_time.h"
#include "base/language.h"
#include "base/menu_captions.h"
#include "model/cycle_gate.h"
#include "model/menu_labels.h"
#include "service/counter.h"

namespace {

// The caption an item has before the first refresh replaces it: "3:(&3)".
std::string initialCaption(int n) {
    return std::to_string(n) + ":(&" + std::to_string(n) + ")";
}

// A family of ten per-slot items under `parent`, tagged with their slot index and
// sharing one handler.
void addSlotFamily(TMenuItem& parent, const std::string& prefix,
                   std::array<TMenuItem*, SlotCount>& items, const TNotifyEvent& onClick) {
    // The index serves three times: with prefix "countItem" and n = 3 the item is named
    // "countItem3", carries tag 3 and is kept in items[3]. The refresh relies on this match,
    // because it writes slot 3's state into items[3] while a click reports tag 3.
    for (int n = 0; n < SlotCount; ++n) {
        items[n] = parent.add(prefix + std::to_string(n), initialCaption(n), n);
        items[n]->OnClick = onClick;
    }
}

// The slot an item of a per-slot family stands for.
int slotOf(TObject* sender) {
    // The cast is unchecked, so this may serve only as part of handlers set on tagged components,
    // as the per-slot families are.
    return static_cast<TComponent*>(sender)->tag();
}

}  // namespace

// The handlers keep `commands` by reference, so it must outlive the menus. The tray controller
// passes itself while its own members are still being made, so this constructor may only store the
// reference and must not call a command.
TrayMenus::TrayMenus(MenuCommands& commands) {
    TMenuItem& m1 = countMenu.items();
    addSlotFamily(m1, "countItem", countItems,
                  [&commands](TObject* s) { commands.onCountChosen(slotOf(s)); });
    registerFirstItem = m1.add("registerFirstItem", Tr("アクションを登録…"));
    registerFirstItem->OnClick = [&commands](TObject*) { commands.onRegisterFirstChosen(); };
    // Starts hidden; each refresh decides anew whether it shows.
    registerFirstItem->setVisible(false);
    countItemsSeparator = m1.addSeparator("countItemsSeparator");
    openManageMenuItem = m1.add("openManageMenuItem", &openManageMenuAction);
    countExitSeparator = m1.addSeparator("countExitSeparator");
    // The same exitAction stands behind the last item of both menus, so the one OnExecute set
    // below covers both.
    countExitItem = m1.add("countExitItem", &exitAction);

    TMenuItem& m2 = manageMenu.items();
    undoMenu = m2.add("undoMenu", Tr("カウント取り消し(&U)"));
    addSlotFamily(*undoMenu, "undoItem", undoItems,
                  [&commands](TObject* s) { commands.onUndoChosen(slotOf(s)); });
    pauseMenu = m2.add("pauseMenu", Tr("一時無効(&F)"));
    addSlotFamily(*pauseMenu, "pauseItem", pauseItems,
                  [&commands](TObject* s) { commands.onPauseChosen(slotOf(s)); });
    sortSeparator = m2.addSeparator("sortSeparator");
    sortMenu = m2.add("sortMenu", Tr("ソート(&S)"));
    sortMenu->setEnabled(false);
    sortByClicksLeftItem =
        sortMenu->add("sortByClicksLeftItem", Tr("Plaudexまでのクリック少ない順(&N)"));
    sortByClicksLeftItem->OnClick = [&commands](TObject*) { commands.onSortChosen(); };
    sortByProgressItem = sortMenu->add("sortByProgressItem", Tr("Plaudexまでの達成率順(&A)"));
    sortByFrequencyItem = sortMenu->add("sortByFrequencyItem", Tr("クリック頻度高い順(&C)"));
    sortByFrequencyItem->OnClick = [&commands](TObject*) { commands.onSortChosen(); };
    sortByRegistrationItem = sortMenu->add("sortByRegistrationItem", Tr("アクション登録順(&R)"));
    sortByRegistrationItem->OnClick = [&commands](TObject*) { commands.onSortChosen(); };
    registerMenu = m2.add("registerMenu", Tr("登録・修正・削除(&R)"));
    addSlotFamily(*registerMenu, "registerItem", registerItems,
                  [&commands](TObject* s) { commands.onRegisterChosen(slotOf(s)); });
    optionsSeparator = m2.addSeparator("optionsSeparator");
    optionsMenu = m2.add("optionsMenu", Tr(OptionsMenuCaption));
    showCountStatusItem =
        optionsMenu->add("showCountStatusItem", Tr("登録フォームに現在のポイントを表示する(&P)"));
    showCountStatusItem->OnClick = [&commands](TObject*) { commands.onShowCountStatusChosen(); };
    clickHistoryItem = optionsMenu->add("clickHistoryItem", Tr(ClickHistoryMenuCaption));
    clickHistoryItem->OnClick = [&commands](TObject*) { commands.onClickHistoryChosen(); };
    autostartItem = optionsMenu->add("autostartItem", Tr("ログイン時に起動(&A)"));
    autostartItem->OnClick = [&commands](TObject*) { commands.onAutostartChosen(); };
    refreshSeparator = optionsMenu->addSeparator("refreshSeparator");
    refreshItem = optionsMenu->add("refreshItem", Tr("設定iniファイルリフレッシュ(&R)"));
    refreshItem->setEnabled(false);
    refreshItem->OnClick = [&commands](TObject*) { commands.onRefreshChosen(); };
    reportSeparator = m2.addSeparator("reportSeparator");
    reportItem = m2.add("reportItem", Tr("記録を見る(&G)"));
    reportItem->OnClick = [&commands](TObject*) { commands.onReportChosen(); };
    helpItem = m2.add("helpItem", &helpAction);
    versionItem = m2.add("versionItem", &versionAction);
    openCountMenuSeparator = m2.addSeparator("openCountMenuSeparator");
    openCountMenuItem = m2.add("openCountMenuItem", &openCountMenuAction);
    manageExitSeparator = m2.addSeparator("manageExitSeparator");
    manageExitItem = m2.add("manageExitItem", &exitAction);

    exitAction.OnExecute = [&commands](TObject*) { commands.onExitChosen(); };
    helpAction.OnExecute = [&commands](TObject*) { commands.onHelpChosen(); };
    versionAction.OnExecute = [&commands](TObject*) { commands.onVersionChosen(); };
    openManageMenuAction.OnExecute = [&commands](TObject*) { commands.onOpenManageMenuChosen(); };
    openCountMenuAction.OnExecute = [&commands](TObject*) { commands.onOpenCountMenuChosen(); };
    // Both menus report their opening through the same call, which does not say which of them
    // opened.
    countMenu.OnPopup = [&commands](TObject*) { commands.onMenuPopup(); };
    manageMenu.OnPopup = [&commands](TObject*) { commands.onMenuPopup(); };
}

void TrayMenus::refresh(const Session& session, bool autostartOn) {
    refreshActionItems(session);
    for (int n = 0; n < SlotCount; ++n) {
        // Unlike the count, pause and undo items, these are never hidden: a free slot must stay
        // reachable here, or no new action could be put into it.
        registerItems[n]->setCaption(RegisterMenuLabelOf(n, session.actions()[n]));
    }
    showCountStatusItem->setChecked(session.settings().showCountStatus);
    clickHistoryItem->setChecked(session.settings().clickHistory);
    // Not a setting: the entry itself is the state, so a change made elsewhere shows.
    autostartItem->setChecked(autostartOn);
}

// Handles the count, pause and undo items of a slot as one group. A free slot hides all three; a
// paused slot shows them disabled; otherwise pause is enabled, and count and undo each follow
// their own check of the last count's stamp.
void TrayMenus::refreshActionItems(const Session& session) {
    // A new user's count menu would hold nothing to count and nothing saying where to
    // begin.
    bool anyRegistered = false;
    for (const RewardSlot& slot : session.actions()) {
        anyRegistered = anyRegistered || slot.registered();
    }
    registerFirstItem->setVisible(!anyRegistered);
    for (int n = 0; n < SlotCount; ++n) {
        TMenuItem* count = countItems[n];
        TMenuItem* pause = pauseItems[n];
        TMenuItem* undo = undoItems[n];
        const RewardSlot& slot = session.actions()[n];
        // The captions are emptied as well, so the text of a deleted action does not linger in its
        // hidden items. The enabled states may stay stale, since the path below sets them again
        // before the items are shown.
        if (!slot.registered()) {
            for (TMenuItem* item : {count, pause, undo}) {
                item->setCaption("");
                item->setVisible(false);
            }
            continue;
        }
        count->setCaption(SlotCountLabelOf(n, slot));
        pause->setCaption(SlotMenuLabelOf(n, slot));
        pause->setEnabled(!session.paused(n));
        undo->setCaption(SlotMenuLabelOf(n, slot));
        // Only a slot that is not paused has its stamp read, so an unreadable stamp in a paused
        // slot is not reported until the pause ends.
        if (!session.paused(n)) {
            // A stamp we cannot read (a hand-edited file) counts as no stamp; the next
            // count overwrites it. Said once per slot and value.
            const std::int64_t now = GateNow();
            std::string why;
            // One instant and one reading serve both checks below, so count and undo cannot
            // disagree because time passed between them. The session's slot itself is left as it
            // was.
            const RewardSlot read = GateReadingOf(slot, now, &why);
            // emplace yields true only for a pair not yet in the set. If slot 2 holds the stamp
            // "abc" and it cannot be read, the first refresh prints a line and later ones stay
            // silent; changed to an unreadable "abd", it is reported once more. Testing `why`
            // first keeps readable stamps out of the set.
            if (!why.empty() && m_reportedStamps.emplace(n, slot.lastCountAt).second) {
                std::fprintf(stderr, "plaudex: slot %d: %s\n", n, why.c_str());
            }
            count->setEnabled(IsCycleOpenAt(read, now));
            undo->setEnabled(CanUndoAt(read, now));
        } else {
            count->setEnabled(false);
            undo->setEnabled(false);
        }
        // Comes last, so a slot registered since the last refresh appears with its new caption and
        // state already set.
        for (TMenuItem* item : {count, pause, undo}) {
            item->setVisible(true);
        }
    }
}
