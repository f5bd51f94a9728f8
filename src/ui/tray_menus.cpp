/*
 * Builds the tray icon's count menu and manage menu once, then keeps their captions, check marks,
 * enabled states and visibility in line with the session. The constructor creates the items and
 * ties them to a MenuCommands object, so a choice leads back to the controller and no command runs
 * here. Opening either menu calls onMenuPopup, from which the controller takes outside changes to
 * the file and then calls refresh. Refreshing changes existing items in place: those for empty
 * slots or absent backups are hidden, not removed, so item pointers and the slot numbers held by
 * handlers stay valid.
 */
#include "ui/tray_menus.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "base/date_time.h"
#include "base/language.h"
#include "base/menu_captions.h"
#include "model/cycle_gate.h"
#include "model/menu_labels.h"
#include "os/autostart.h"
#include "service/counter.h"
#include "ui/program_names.h"

namespace {

// The caption an item has before the first refresh replaces it: "3:(&3)".
std::string initialCaption(int n) {
    return std::to_string(n) + ":(&" + std::to_string(n) + ")";
}

// Ten items under `parent`, one per slot, each choosing `chosen` for its slot.
void addSlotItems(MenuItem& parent, const std::string& prefix,
                  std::array<MenuItem*, SlotCount>& items, const std::function<void(int)>& chosen) {
    for (int n = 0; n < SlotCount; ++n) {
        // The digit after the ampersand is the access key, and the same number ends the item's
        // name: slot 3 under "undoItem" becomes "undoItem3".
        items[n] = parent.add(prefix + std::to_string(n), initialCaption(n));
        // Both captures are copies: the handler runs long after this loop and the caller's
        // temporary function are gone, and each item needs its own slot number.
        items[n]->onChosen = [chosen, n] { chosen(n); };
    }
}

}  // namespace

// Nothing is called on `commands` here, and nothing may be: TrayController passes itself while its
// own members are still being constructed. Its address is kept in the handlers, so it must live as
// long as the menus.
TrayMenus::TrayMenus(MenuCommands& commands) {
    MenuCommands* c = &commands;
    MenuItem& m1 = countMenu.items();
    addSlotItems(m1, "countItem", countItems, [c](int n) { c->onCountChosen(n); });
    registerFirstItem = m1.add("registerFirstItem", Tr("アクションを登録…"));
    registerFirstItem->onChosen = [c] { c->onRegisterFirstChosen(); };
    // Hidden until a refresh finds that no slot is registered.
    registerFirstItem->setVisible(false);
    countItemsSeparator = m1.addSeparator("countItemsSeparator");
    openManageMenuItem = m1.add("openManageMenuItem", Tr("右のポップアップメニューを表示(&R)"));
    openManageMenuItem->onChosen = [c] { c->onOpenManageMenuChosen(); };
    countExitSeparator = m1.addSeparator("countExitSeparator");
    countExitItem = m1.add("countExitItem", Tr("終了(&X)"));
    countExitItem->onChosen = [c] { c->onExitChosen(); };

    MenuItem& m2 = manageMenu.items();
    undoMenu = m2.add("undoMenu", Tr("カウント取り消し(&U)"));
    addSlotItems(*undoMenu, "undoItem", undoItems, [c](int n) { c->onUndoChosen(n); });
    pauseMenu = m2.add("pauseMenu", Tr("一時無効(&F)"));
    addSlotItems(*pauseMenu, "pauseItem", pauseItems, [c](int n) { c->onPauseChosen(n); });
    sortSeparator = m2.addSeparator("sortSeparator");
    sortMenu = m2.add("sortMenu", Tr("ソート(&S)"));
    sortMenu->setEnabled(false);
    sortByClicksLeftItem =
        sortMenu->add("sortByClicksLeftItem", Tr("Plaudexまでのクリック少ない順(&N)"));
    sortByClicksLeftItem->onChosen = [c] { c->onSortChosen(); };
    sortByProgressItem = sortMenu->add("sortByProgressItem", Tr("Plaudexまでの達成率順(&A)"));
    sortByFrequencyItem = sortMenu->add("sortByFrequencyItem", Tr("クリック頻度高い順(&C)"));
    sortByFrequencyItem->onChosen = [c] { c->onSortChosen(); };
    sortByRegistrationItem = sortMenu->add("sortByRegistrationItem", Tr("アクション登録順(&R)"));
    sortByRegistrationItem->onChosen = [c] { c->onSortChosen(); };
    registerMenu = m2.add("registerMenu", Tr("登録・修正・削除(&R)"));
    addSlotItems(*registerMenu, "registerItem", registerItems,
                 [c](int n) { c->onRegisterChosen(n); });
    optionsSeparator = m2.addSeparator("optionsSeparator");
    optionsMenu = m2.add("optionsMenu", Tr(OptionsMenuCaption));
    showCountStatusItem =
        optionsMenu->add("showCountStatusItem", Tr("登録フォームに現在のポイントを表示する(&P)"));
    showCountStatusItem->onChosen = [c] { c->onShowCountStatusChosen(); };
    clickHistoryItem = optionsMenu->add("clickHistoryItem", Tr(ClickHistoryMenuCaption));
    clickHistoryItem->onChosen = [c] { c->onClickHistoryChosen(); };
    autostartItem = optionsMenu->add("autostartItem", Tr("ログイン時に起動(&A)"));
    autostartItem->onChosen = [c] { c->onAutostartChosen(); };
    dayStartMenu = optionsMenu->add("dayStartMenu", Tr("一日の始まり(&D)"));
    for (int hour = 0; hour < DayStartChoices; ++hour) {
        // Hour 3 gets the caption "&3:00", which makes the digit its access key.
        dayStartItems[hour] = dayStartMenu->add("dayStartItem" + std::to_string(hour),
                                                "&" + std::to_string(hour) + ":00");
        dayStartItems[hour]->onChosen = [c, hour] { c->onDayStartChosen(hour); };
    }
    // A later hour comes only from a hand edit; it shows, checked, so the menu never
    // claims a day start the program does not use.
    dayStartOtherItem = dayStartMenu->add("dayStartOtherItem", "");
    // It gets no handler. TrayController::choose skips an item without one, so choosing the
    // checked hour changes nothing.
    dayStartOtherItem->setVisible(false);
    iconShowsMenu = optionsMenu->add("iconShowsMenu", Tr("アイコンに表示(&I)"));
    iconShowsNothingItem = iconShowsMenu->add("iconShowsNothingItem", Tr("なし(&N)"));
    iconShowsNothingItem->onChosen = [c] { c->onIconShowsChosen(IconShows::Nothing); };
    iconShowsOpenTodayItem =
        iconShowsMenu->add("iconShowsOpenTodayItem", Tr("今日まだのアクションの数(&T)"));
    iconShowsOpenTodayItem->onChosen = [c] { c->onIconShowsChosen(IconShows::OpenToday); };
    iconShowsProgressItem =
        iconShowsMenu->add("iconShowsProgressItem", Tr("次のPlaudexまでの進み具合(&P)"));
    iconShowsProgressItem->onChosen = [c] { c->onIconShowsChosen(IconShows::Progress); };
    refreshSeparator = optionsMenu->addSeparator("refreshSeparator");
    refreshItem = optionsMenu->add("refreshItem", Tr("設定iniファイルリフレッシュ(&R)"));
    refreshItem->setEnabled(false);
    refreshItem->onChosen = [c] { c->onRefreshChosen(); };
    restoreMenu = m2.add("restoreMenu", Tr("バックアップから復元…"));
    for (int n = 0; n < RestoreItemCount; ++n) {
        restoreItems[n] = restoreMenu->add("restoreItem" + std::to_string(n), "");
        // The handler knows a position, not a backup. The controller looks that position up in
        // shownBackups, so the captions and that list must change together.
        restoreItems[n]->onChosen = [c, n] { c->onRestoreChosen(n); };
        restoreItems[n]->setVisible(false);
    }
    noBackupItem = restoreMenu->add("noBackupItem", Tr("(バックアップはまだありません)"));
    noBackupItem->setEnabled(false);
    reportSeparator = m2.addSeparator("reportSeparator");
    reportItem = m2.add("reportItem", Tr("記録を見る(&G)"));
    reportItem->onChosen = [c] { c->onReportChosen(); };
    helpItem = m2.add("helpItem", Tr("ヘルプ(&H)"));
    helpItem->onChosen = [c] { c->onHelpChosen(); };
    versionItem = m2.add("versionItem", Tr("バージョン(&V)"));
    versionItem->onChosen = [c] { c->onVersionChosen(); };
    openCountMenuSeparator = m2.addSeparator("openCountMenuSeparator");
    openCountMenuItem = m2.add("openCountMenuItem", Tr("左のポップアップメニューを表示(&L)"));
    openCountMenuItem->onChosen = [c] { c->onOpenCountMenuChosen(); };
    manageExitSeparator = m2.addSeparator("manageExitSeparator");
    manageExitItem = m2.add("manageExitItem", Tr("終了(&X)"));
    manageExitItem->onChosen = [c] { c->onExitChosen(); };

    // Both menus share one handler because each can be opened from the other, and a command run
    // from one may change what the other shows.
    countMenu.onPopup = [c] { c->onMenuPopup(); };
    manageMenu.onPopup = [c] { c->onMenuPopup(); };
}

// Besides each opening of a menu, the controller runs this after commands that move several items
// at once, such as a pause, a new day start or a restore. The session is read, not changed.
void TrayMenus::refresh(const Session& session) {
    refreshActionItems(session);
    for (int n = 0; n < SlotCount; ++n) {
        // Free slots keep their item here, unlike in the count, undo and pause menus, since this
        // is where an action is put into one.
        registerItems[n]->setCaption(RegisterMenuLabelOf(n, session.actions()[n]));
    }
    showCountStatusItem->setChecked(session.settings().showCountStatus);
    clickHistoryItem->setChecked(session.settings().clickHistory);
    // Not a setting: the entry itself is the state, so a change made elsewhere shows.
    autostartItem->setChecked(AutostartEnabled(ApplicationId));
    refreshRestoreItems(session);
    refreshDayStart(session.settings().dayStartHour);
    refreshIconShowsItems(session);
}

void TrayMenus::refreshDayStart(int held) {
    // As the rules use it: a value out of range is midnight.
    const int dayStartHour = ValidDayStartHour(held);
    for (int hour = 0; hour < DayStartChoices; ++hour) {
        dayStartItems[hour]->setChecked(hour == dayStartHour);
    }
    // If DayStartChoices were 7, a held 9 would match none of the items 0 to 6, and the extra item
    // would appear as a checked "9:00". A held 5 checks its own item and hides the extra one.
    const bool other = dayStartHour >= DayStartChoices;
    dayStartOtherItem->setVisible(other);
    dayStartOtherItem->setChecked(other);
    dayStartOtherItem->setCaption(other ? std::to_string(dayStartHour) + ":00" : "");
}

void TrayMenus::refreshRestoreItems(const Session& session) {
    // One stat of the backups' folder when nothing was made or removed since.
    const std::vector<Backup>& backups = session.backups().list();
    // A copy, so that a position chosen later still means the backup whose caption was shown, even
    // if the folder's list has changed by then. At most RestoreItemCount entries are taken, as
    // there are no more items to show them.
    shownBackups.assign(backups.begin(),
                        backups.begin() + std::min<std::size_t>(backups.size(), RestoreItemCount));
    for (int n = 0; n < RestoreItemCount; ++n) {
        MenuItem* item = restoreItems[n];
        // With two backups, positions 0 and 1 are filled and those from 2 on are cleared, which
        // also wipes captions left from a longer list.
        if (n >= static_cast<int>(shownBackups.size())) {
            item->setCaption("");
            item->setVisible(false);
            continue;
        }
        const Backup& backup = shownBackups[n];
        // The suffix, "before the restore", tells a backup flagged beforeRestore from the others,
        // which show their time alone.
        item->setCaption(backup.beforeRestore ? TrFormat("%s (復元の前)", {BackupTimeText(backup)})
                                              : BackupTimeText(backup));
        item->setVisible(true);
    }
    noBackupItem->setVisible(shownBackups.empty());
}

// Separate from refresh so that choosing one of these items can update just their check marks. The
// setting is converted once and compared with three different values, so at most one item is
// checked.
void TrayMenus::refreshIconShowsItems(const Session& session) {
    const IconShows shows = IconShowsOf(session.settings().iconShows);
    iconShowsNothingItem->setChecked(shows == IconShows::Nothing);
    iconShowsOpenTodayItem->setChecked(shows == IconShows::OpenToday);
    iconShowsProgressItem->setChecked(shows == IconShows::Progress);
}

void TrayMenus::refreshActionItems(const Session& session) {
    // A new user's count menu would hold nothing to count and nothing saying where to
    // begin.
    bool anyRegistered = false;
    // All slots are looked at before any item changes, since registered slots need not come first:
    // one in slot 7 alone is enough to hide the invitation.
    for (const RewardSlot& slot : session.actions()) {
        anyRegistered = anyRegistered || slot.registered();
    }
    registerFirstItem->setVisible(!anyRegistered);
    for (int n = 0; n < SlotCount; ++n) {
        MenuItem* count = countItems[n];
        MenuItem* pause = pauseItems[n];
        MenuItem* undo = undoItems[n];
        const RewardSlot& slot = session.actions()[n];
        // The enabled states are left as they were. That does no harm, because the code below sets
        // all three again once the slot is registered.
        if (!slot.registered()) {
            for (MenuItem* item : {count, pause, undo}) {
                item->setCaption("");
                item->setVisible(false);
            }
            continue;
        }
        count->setCaption(SlotCountLabelOf(n, slot));
        pause->setCaption(SlotMenuLabelOf(n, slot));
        // A paused action cannot be paused again from here.
        pause->setEnabled(!session.paused(n));
        undo->setCaption(SlotMenuLabelOf(n, slot));
        if (!session.paused(n)) {
            // A stamp we cannot read (a hand-edited file) counts as no stamp; the next
            // count overwrites it. Said once per slot and value.
            const std::int64_t now = GateNow();
            std::string why;
            // `read` is the slot as the gate understands it, and `why` is filled when its stamp
            // was unreadable. The checks below must use `read`; the session's own slot keeps the
            // stamp as found.
            const RewardSlot read = GateReadingOf(slot, now, &why);
            // The emptiness test comes first, so readable stamps are not recorded. emplace reports
            // true just for a new pair: the same bad stamp in slot 2 is printed once over five
            // openings, while a different bad stamp there is printed again.
            if (!why.empty() && m_reportedStamps.emplace(n, slot.lastCountAt).second) {
                std::fprintf(stderr, "plaudex: slot %d: %s\n", n, why.c_str());
            }
            const int dayStartHour = session.settings().dayStartHour;
            // Count and undo are judged on the same reading, instant and day start, so a day
            // boundary passing between the two lines cannot make them disagree.
            count->setEnabled(IsCycleOpenAt(read, now, dayStartHour));
            undo->setEnabled(CanUndoAt(read, now, dayStartHour));
        } else {
            // A pause closes both whatever the stamp says, so the stamp is not even read.
            count->setEnabled(false);
            undo->setEnabled(false);
        }
        // Shown last, with caption and enabled state already set; needed when the slot was empty
        // at the previous refresh and its items were hidden.
        for (MenuItem* item : {count, pause, undo}) {
            item->setVisible(true);
        }
    }
}
