#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/language.h"
#include "model/icon_face.h"
#include "model/slots.h"
#include "service/backups.h"
#include "service/session.h"
#include "widgets/menus.h"

// What the items of the two tray menus do; the tray controller does it.
class MenuCommands {
public:
    virtual ~MenuCommands() = default;
    // A menu is about to show (ours, or a host's copy of it).
    virtual void onMenuPopup() = 0;
    virtual void onCountChosen(int n) = 0;
    virtual void onUndoChosen(int n) = 0;
    virtual void onPauseChosen(int n) = 0;
    virtual void onRegisterChosen(int n) = 0;
    // The count menu's way in while no action is registered: the form of the first free
    // slot.
    virtual void onRegisterFirstChosen() = 0;
    virtual void onSortChosen() = 0;
    virtual void onShowCountStatusChosen() = 0;
    virtual void onClickHistoryChosen() = 0;
    virtual void onAutostartChosen() = 0;
    // The day starts at `hour` o'clock from now on.
    virtual void onDayStartChosen(int hour) = 0;
    // What the tray icon shows over the mark.
    virtual void onIconShowsChosen(IconShows shows) = 0;
    virtual void onRefreshChosen() = 0;
    virtual void onReportChosen() = 0;
    // The `n`th backup the restore menu showed, newest first.
    virtual void onRestoreChosen(int n) = 0;
    virtual void onHelpChosen() = 0;
    virtual void onVersionChosen() = 0;
    virtual void onOpenManageMenuChosen() = 0;
    virtual void onOpenCountMenuChosen() = 0;
    virtual void onExitChosen() = 0;
};

// The count menu (left press) and the management menu (right press), their items named
// for what they do, and their captions and states drawn from a session.
class TrayMenus {
public:
    explicit TrayMenus(MenuCommands& commands);
    TrayMenus(const TrayMenus&) = delete;
    TrayMenus& operator=(const TrayMenus&) = delete;

    // Every caption, check mark and state as `session` holds it now, and the login entry.
    void refresh(const Session& session);
    // The check mark of the day start's submenu.
    void refreshDayStart(int dayStartHour);

    // The day starts offered: midnight to six in the morning.
    static constexpr int DayStartChoices = 7;
    // The check marks of the icon's choices, as `session` holds the choice now.
    void refreshIconShowsItems(const Session& session);

    PopupMenu countMenu{"countMenu"};
    PopupMenu manageMenu{"manageMenu"};

    std::array<MenuItem*, SlotCount> countItems{};
    std::array<MenuItem*, SlotCount> undoItems{};
    std::array<MenuItem*, SlotCount> pauseItems{};
    std::array<MenuItem*, SlotCount> registerItems{};
    MenuItem* registerFirstItem = nullptr;
    MenuItem* countItemsSeparator = nullptr;
    MenuItem* openManageMenuItem = nullptr;
    MenuItem* countExitSeparator = nullptr;
    MenuItem* countExitItem = nullptr;
    MenuItem* undoMenu = nullptr;
    MenuItem* pauseMenu = nullptr;
    MenuItem* sortSeparator = nullptr;
    MenuItem* sortMenu = nullptr;
    MenuItem* sortByClicksLeftItem = nullptr;
    MenuItem* sortByProgressItem = nullptr;
    MenuItem* sortByFrequencyItem = nullptr;
    MenuItem* sortByRegistrationItem = nullptr;
    MenuItem* registerMenu = nullptr;
    MenuItem* optionsSeparator = nullptr;
    MenuItem* optionsMenu = nullptr;
    MenuItem* showCountStatusItem = nullptr;
    MenuItem* clickHistoryItem = nullptr;
    MenuItem* autostartItem = nullptr;
    MenuItem* dayStartMenu = nullptr;
    std::array<MenuItem*, DayStartChoices> dayStartItems{};
    MenuItem* dayStartOtherItem = nullptr;
    MenuItem* iconShowsMenu = nullptr;
    MenuItem* iconShowsNothingItem = nullptr;
    MenuItem* iconShowsOpenTodayItem = nullptr;
    MenuItem* iconShowsProgressItem = nullptr;
    MenuItem* refreshSeparator = nullptr;
    MenuItem* refreshItem = nullptr;
    MenuItem* reportSeparator = nullptr;
    MenuItem* reportItem = nullptr;
    // The backups of this INI on this machine, newest first; the restore menu lists the
    // newest of them, and the command line every one.
    static constexpr int RestoreItemCount = 30;
    MenuItem* restoreMenu = nullptr;
    std::array<MenuItem*, RestoreItemCount> restoreItems{};
    MenuItem* noBackupItem = nullptr;
    // The backups the restore items stand for since the last refresh, by item.
    std::vector<Backup> shownBackups;
    MenuItem* helpItem = nullptr;
    MenuItem* versionItem = nullptr;
    MenuItem* openCountMenuSeparator = nullptr;
    MenuItem* openCountMenuItem = nullptr;
    MenuItem* manageExitSeparator = nullptr;
    MenuItem* manageExitItem = nullptr;

private:
    void refreshActionItems(const Session& session);
    void refreshRestoreItems(const Session& session);

    // Slot stamps that could not be read, each reported once.
    std::set<std::pair<int, std::string>> m_reportedStamps;
};
