/*
 * Builds the count menu and the manage menu once, then brings them up to date from SlotTable and
 * Settings each time one of them opens. createMenus must run before RefreshMenus, which uses the
 * item pointers it stores. The per-slot items sit in arrays indexed by slot, so one index links a
 * slot with its count, undo, pause and registration items. The enabled flag of a pause item
 * doubles as state: it decides whether its slot may be counted or undone.
 */
#include <cstdio>

#include "app/form.h"
#include "common/date_time.h"
#include "common/language.h"
#include "common/menu_captions.h"
#include "counting/cycle_gate.h"
#include "platform/application.h"
#include "platform/autostart.h"
#include "platform/backend.h"
#include "ui/menu_labels.h"

namespace {

// The caption an item has before the first refresh replaces it: "3:(&3)".
std::string initialCaption(int n) {
    return std::to_string(n) + ":(&" + std::to_string(n) + ")";
}

// A family of ten per-slot items under `parent`, tagged with their slot index and
// sharing one handler.
void addSlotFamily(TMenuItem& parent, const std::string& prefix,
                   std::array<TMenuItem*, SlotCount>& items, const TNotifyEvent& onClick) {
    // The index serves three times: in the item's name ("countItem3"), in its first caption and as
    // the tag by which the shared handler tells the slots apart.
    for (int n = 0; n < SlotCount; ++n) {
        items[n] = parent.add(prefix + std::to_string(n), initialCaption(n), n);
        items[n]->OnClick = onClick;
    }
}

}  // namespace

void TForm1::createMenus() {
    TMenuItem& m1 = countMenu.items();
    // The handlers capture the form itself, so they must not be called once it is destroyed.
    addSlotFamily(m1, "countItem", countItems, [this](TObject* s) { onCountChosen(s); });
    countItemsSeparator = m1.addSeparator("countItemsSeparator");
    openManageMenuItem = m1.add("openManageMenuItem", &openManageMenuAction);
    countExitSeparator = m1.addSeparator("countExitSeparator");
    // The same Exit action stands behind the last item of the manage menu, so its handler is set
    // once, further down, for both.
    countExitItem = m1.add("countExitItem", &Exit);

    TMenuItem& m2 = manageMenu.items();
    undoMenu = m2.add("undoMenu", Tr("カウント取り消し(&U)"));
    // The ten items go under the undo entry, not directly into the manage menu; pausing and
    // registration are nested the same way.
    addSlotFamily(*undoMenu, "undoItem", undoItems, [this](TObject* s) { onUndoChosen(s); });
    pauseMenu = m2.add("pauseMenu", Tr("一時無効(&F)"));
    addSlotFamily(*pauseMenu, "pauseItem", pauseItems, [this](TObject* s) { onPauseChosen(s); });
    sortSeparator = m2.addSeparator("sortSeparator");
    sortMenu = m2.add("sortMenu", Tr("ソート(&S)"));
    sortMenu->setEnabled(false);
    sortByClicksLeftItem =
        sortMenu->add("sortByClicksLeftItem", Tr("Plaudexまでのクリック少ない順(&N)"));
    sortByClicksLeftItem->OnClick = [this](TObject* s) { onSortByClicksLeftChosen(s); };
    sortByProgressItem = sortMenu->add("sortByProgressItem", Tr("Plaudexまでの達成率順(&A)"));
    sortByFrequencyItem = sortMenu->add("sortByFrequencyItem", Tr("クリック頻度高い順(&C)"));
    sortByFrequencyItem->OnClick = [this](TObject* s) { onSortByFrequencyChosen(s); };
    sortByRegistrationItem = sortMenu->add("sortByRegistrationItem", Tr("アクション登録順(&R)"));
    sortByRegistrationItem->OnClick = [this](TObject* s) { onSortByRegistrationChosen(s); };
    registerMenu = m2.add("registerMenu", Tr("登録・修正・削除(&R)"));
    addSlotFamily(*registerMenu, "registerItem", registerItems,
                  [this](TObject* s) { onRegisterChosen(s); });
    optionsSeparator = m2.addSeparator("optionsSeparator");
    optionsMenu = m2.add("optionsMenu", Tr(OptionsMenuCaption));
    // The check marks of this item and the next two are not set here. RefreshMenus takes them from
    // the settings and the login entry.
    showCountStatusItem =
        optionsMenu->add("showCountStatusItem", Tr("登録フォームに現在のポイントを表示する(&P)"));
    showCountStatusItem->OnClick = [this](TObject* s) { onShowCountStatusChosen(s); };
    clickHistoryItem = optionsMenu->add("clickHistoryItem", Tr(ClickHistoryMenuCaption));
    clickHistoryItem->OnClick = [this](TObject* s) { onClickHistoryChosen(s); };
    autostartItem = optionsMenu->add("autostartItem", Tr("ログイン時に起動(&A)"));
    autostartItem->OnClick = [this](TObject* s) { onAutostartChosen(s); };
    refreshSeparator = optionsMenu->addSeparator("refreshSeparator");
    refreshItem = optionsMenu->add("refreshItem", Tr("設定iniファイルリフレッシュ(&R)"));
    refreshItem->setEnabled(false);
    refreshItem->OnClick = [this](TObject* s) { onRefreshChosen(s); };
    reportSeparator = m2.addSeparator("reportSeparator");
    reportItem = m2.add("reportItem", Tr("記録を見る(&G)"));
    reportItem->OnClick = [this](TObject* s) { onReportChosen(s); };
    helpItem = m2.add("helpItem", &Help);
    versionItem = m2.add("versionItem", &Version);
    openCountMenuSeparator = m2.addSeparator("openCountMenuSeparator");
    openCountMenuItem = m2.add("openCountMenuItem", &openCountMenuAction);
    manageExitSeparator = m2.addSeparator("manageExitSeparator");
    manageExitItem = m2.add("manageExitItem", &Exit);

    Exit.OnExecute = [this](TObject* s) { onExitChosen(s); };
    Help.OnExecute = [this](TObject* s) { onHelpChosen(s); };
    Version.OnExecute = [this](TObject* s) { onVersionChosen(s); };
    openManageMenuAction.OnExecute = [this](TObject* s) { onOpenManageMenuChosen(s); };
    openCountMenuAction.OnExecute = [this](TObject* s) { onOpenCountMenuChosen(s); };
    countMenu.OnPopup = [this](TObject* s) { onCountMenuPopup(s); };
    manageMenu.OnPopup = [this](TObject* s) { onManageMenuPopup(s); };
    // This comes last because the two items that open the other menu are passed by reference, so
    // they must exist by now.
    Application->backend().setTrayMenus(countMenu, manageMenu, *openManageMenuItem,
                                        *openCountMenuItem);
}

void TForm1::onCountMenuPopup(TObject*) {
    // The file check goes before the refresh, so that whatever it changes in the slots or settings
    // already shows in the menu about to open.
    CheckIniFile();
    RefreshMenus();
}

void TForm1::onManageMenuPopup(TObject*) {
    CheckIniFile();
    RefreshMenus();
}

// Updates both menus whichever one is opening, so a change made through one cannot leave the other
// stale. It reads the slots and settings without changing them.
void TForm1::RefreshMenus() {
    BuildCountMenus();
    BuildResistMenu();
    showCountStatusItem->setChecked(Settings->GetNowPointHide());
    clickHistoryItem->setChecked(Settings->GetClickHistory());
    // Not a setting: the entry itself is the state, so a change made elsewhere shows.
    autostartItem->setChecked(AutostartEnabled(ApplicationId));
}

// Makes one pass over the slots: a free one has its three items hidden, a registered one gets
// fresh captions and then its enabled states.
void TForm1::BuildCountMenus() {
    for (int n = 0; n < SlotCount; ++n) {
        TMenuItem* count = countItems[n];
        TMenuItem* pause = pauseItems[n];
        TMenuItem* undo = undoItems[n];
        const RewardSlot& slot = SlotTable[n];
        if (!slot.registered()) {
            // Only caption and visibility change; the enabled flags stay as they were. The loop at
            // the end shows the items again once the slot is registered.
            for (TMenuItem* item : {count, pause, undo}) {
                item->setCaption("");
                item->setVisible(false);
            }
            continue;
        }
        count->setCaption(SlotCountLabel(n));
        pause->setCaption(SlotMenuLabel(n));
        undo->setCaption(SlotMenuLabel(n));
        // The flag is read here and never set, so a refresh does not lift a pause. While the pause
        // item is disabled, counting and undo stay off whatever the cycle says.
        if (pause->enabled()) {
            // A stamp we cannot read (a hand-edited file) counts as no stamp; the next
            // count overwrites it. Said once per slot and value.
            const std::int64_t now = GateNow();
            std::string why;
            // The tests use this separate reading of the slot; the slot in SlotTable keeps its
            // stamp as loaded.
            const RewardSlot read = GateReadingOf(slot, now, &why);
            // The set is touched only when there is a complaint. emplace reports true just for a
            // new entry, so reopening the menu with the same bad stamp prints nothing more.
            if (!why.empty() && m_reportedStamps.emplace(n, slot.LastPointUpDateTime).second) {
                std::fprintf(stderr, "plaudex: slot %d: %s\n", n, why.c_str());
            }
            count->setEnabled(IsCycleOpenAt(read, now));
            undo->setEnabled(CanUndoAt(read, now));
        } else {
            count->setEnabled(false);
            undo->setEnabled(false);
        }
        for (TMenuItem* item : {count, pause, undo}) {
            item->setVisible(true);
        }
    }
}

// Free slots stay visible here, unlike in the count menu, since this is where they get registered.
// Free slot 3 shows as "3: " with nothing after it.
void TForm1::BuildResistMenu() {
    for (int n = 0; n < SlotCount; ++n) {
        registerItems[n]->setCaption(ResistMenuLabel(n));
    }
}

std::string TForm1::SlotMenuLabel(int index) const {
    // at() throws std::out_of_range for an index outside the table; the other two label methods do
    // the same.
    return SlotMenuLabelOf(index, SlotTable.at(index));
}

std::string TForm1::SlotCountLabel(int index) const {
    return SlotCountLabelOf(index, SlotTable.at(index));
}

std::string TForm1::ResistMenuLabel(int index) const {
    return ResistMenuLabelOf(index, SlotTable.at(index));
}

void TForm1::onSortByClicksLeftChosen(TObject*) {
    RefreshMenus();
}

void TForm1::onSortByFrequencyChosen(TObject*) {
    RefreshMenus();
}

void TForm1::onSortByRegistrationChosen(TObject*) {
    RefreshMenus();
}
