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

std::string twoDigits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

// The caption an item has before the first refresh replaces it: "3:(&3)".
std::string initialCaption(int n) {
    return std::to_string(n) + ":(&" + std::to_string(n) + ")";
}

// A family of ten per-slot items under `parent`, tagged with their slot index and
// sharing one handler.
void addSlotFamily(TMenuItem& parent, const std::string& prefix,
                   std::array<TMenuItem*, SlotCount>& items, const TNotifyEvent& onClick) {
    for (int n = 0; n < SlotCount; ++n) {
        items[n] = parent.add(prefix + twoDigits(n), initialCaption(n), n);
        items[n]->OnClick = onClick;
    }
}

}  // namespace

void TForm1::createMenus() {
    TMenuItem& m1 = PopupMenu1.items();
    addSlotFamily(m1, "popPlaudex", popPlaudex, [this](TObject* s) { popPlaudex00Click(s); });
    N7 = m1.addSeparator("N7");
    RightPopUpMenuOpen1 = m1.add("RightPopUpMenuOpen1", &RightPopUpMenuOpen);
    N3 = m1.addSeparator("N3");
    X1 = m1.add("X1", &Exit);

    TMenuItem& m2 = PopupMenu2.items();
    popUndo = m2.add("popUndo", Tr("カウント取り消し(&U)"));
    addSlotFamily(*popUndo, "popUndo", popUndoItems, [this](TObject* s) { popUndo00Click(s); });
    N4 = m2.add("N4", Tr("一時無効(&F)"));
    addSlotFamily(*N4, "popEnabled", popEnabled, [this](TObject* s) { popEnabled00Click(s); });
    N16 = m2.addSeparator("N16");
    N6 = m2.add("N6", Tr("ソート(&S)"));
    N6->setEnabled(false);
    popSortNear = N6->add("popSortNear", Tr("Plaudexまでのクリック少ない順(&N)"));
    popSortNear->OnClick = [this](TObject* s) { popSortNearClick(s); };
    N8 = N6->add("N8", Tr("Plaudexまでの達成率順(&A)"));
    popSortClick = N6->add("popSortClick", Tr("クリック頻度高い順(&C)"));
    popSortClick->OnClick = [this](TObject* s) { popSortClickClick(s); };
    popSortResist = N6->add("popSortResist", Tr("アクション登録順(&R)"));
    popSortResist->OnClick = [this](TObject* s) { popSortResistClick(s); };
    N5 = m2.add("N5", Tr("登録・修正・削除(&R)"));
    addSlotFamily(*N5, "popResist", popResist, [this](TObject* s) { popResist00Click(s); });
    N15 = m2.addSeparator("N15");
    N17 = m2.add("N17", Tr(OptionsMenuCaption));
    popPointShow = N17->add("popPointShow", Tr("登録フォームに現在のポイントを表示する(&P)"));
    popPointShow->OnClick = [this](TObject* s) { popPointShowClick(s); };
    popClickHistory = N17->add("popClickHistory", Tr(ClickHistoryMenuCaption));
    popClickHistory->OnClick = [this](TObject* s) { popClickHistoryClick(s); };
    popAutostart = N17->add("popAutostart", Tr("ログイン時に起動(&A)"));
    popAutostart->OnClick = [this](TObject* s) { popAutostartClick(s); };
    N9 = N17->addSeparator("N9");
    popRefresh = N17->add("popRefresh", Tr("設定iniファイルリフレッシュ(&R)"));
    popRefresh->setEnabled(false);
    popRefresh->OnClick = [this](TObject* s) { popRefreshClick(s); };
    N2 = m2.addSeparator("N2");
    popReport = m2.add("popReport", Tr("記録を見る(&G)"));
    popReport->OnClick = [this](TObject* s) { popReportClick(s); };
    Help1 = m2.add("Help1", &Help);
    Version1 = m2.add("Version1", &Version);
    N1 = m2.addSeparator("N1");
    LeftPopUpMenuOpen1 = m2.add("LeftPopUpMenuOpen1", &LeftPopUpMenuOpen);
    N11 = m2.addSeparator("N11");
    Exit1 = m2.add("Exit1", &Exit);

    Exit.OnExecute = [this](TObject* s) { ExitExecute(s); };
    Help.OnExecute = [this](TObject* s) { HelpExecute(s); };
    Version.OnExecute = [this](TObject* s) { VersionExecute(s); };
    RightPopUpMenuOpen.OnExecute = [this](TObject* s) { RightPopUpMenuOpenExecute(s); };
    LeftPopUpMenuOpen.OnExecute = [this](TObject* s) { LeftPopUpMenuOpenExecute(s); };
    PopupMenu1.OnPopup = [this](TObject* s) { PopupMenu1Popup(s); };
    PopupMenu2.OnPopup = [this](TObject* s) { PopupMenu2Popup(s); };
    Application->backend().setTrayMenus(PopupMenu1, PopupMenu2, *RightPopUpMenuOpen1,
                                        *LeftPopUpMenuOpen1);
}

void TForm1::PopupMenu1Popup(TObject*) {
    CheckIniFile();
    RefreshMenus();
}

void TForm1::PopupMenu2Popup(TObject*) {
    CheckIniFile();
    RefreshMenus();
}

void TForm1::RefreshMenus() {
    BuildCountMenus();
    BuildResistMenu();
    popPointShow->setChecked(Settings->GetNowPointHide());
    popClickHistory->setChecked(Settings->GetClickHistory());
    // Not a setting: the entry itself is the state, so a change made elsewhere shows.
    popAutostart->setChecked(AutostartEnabled(ApplicationId));
}

void TForm1::BuildCountMenus() {
    for (int n = 0; n < SlotCount; ++n) {
        TMenuItem* count = popPlaudex[n];
        TMenuItem* pause = popEnabled[n];
        TMenuItem* undo = popUndoItems[n];
        const RewardSlot& slot = SlotTable[n];
        if (!slot.registered()) {
            for (TMenuItem* item : {count, pause, undo}) {
                item->setCaption("");
                item->setVisible(false);
            }
            continue;
        }
        count->setCaption(SlotCountLabel(n));
        pause->setCaption(SlotMenuLabel(n));
        undo->setCaption(SlotMenuLabel(n));
        if (pause->enabled()) {
            try {
                count->setEnabled(IsCycleOpen(n));
                undo->setEnabled(CanUndo(n));
            } catch (const EConvertError& e) {
                // A stamp we cannot read (a hand-edited file) counts as no stamp, so one
                // slot's bad value never takes the menus, and Exit, away; the next count
                // overwrites it.
                if (m_reportedStamps.emplace(n, slot.LastPointUpDateTime).second) {
                    std::fprintf(stderr, "plaudex: slot %d: %s\n", n, e.what());
                }
                RewardSlot unstamped = slot;
                unstamped.LastPointUpDateTime.clear();
                count->setEnabled(IsCycleOpenAt(unstamped, GateNow()));
                undo->setEnabled(CanUndoAt(unstamped, GateNow()));
            }
        } else {
            count->setEnabled(false);
            undo->setEnabled(false);
        }
        for (TMenuItem* item : {count, pause, undo}) {
            item->setVisible(true);
        }
    }
}

void TForm1::BuildResistMenu() {
    for (int n = 0; n < SlotCount; ++n) {
        popResist[n]->setCaption(ResistMenuLabel(n));
    }
}

std::string TForm1::SlotMenuLabel(int index) const {
    return SlotMenuLabelOf(index, SlotTable.at(index));
}

std::string TForm1::SlotCountLabel(int index) const {
    return SlotCountLabelOf(index, SlotTable.at(index));
}

std::string TForm1::ResistMenuLabel(int index) const {
    return ResistMenuLabelOf(index, SlotTable.at(index));
}

void TForm1::popSortNearClick(TObject*) {
    RefreshMenus();
}

void TForm1::popSortClickClick(TObject*) {
    RefreshMenus();
}

void TForm1::popSortResistClick(TObject*) {
    RefreshMenus();
}
