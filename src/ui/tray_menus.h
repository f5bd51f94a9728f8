#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "base/language.h"
#include "model/slots.h"
#include "service/session.h"
#include "widgets/menus.h"

// What the items of the two tray menus do; the tray controller does it.
class MenuCommands {
public:
    virtual ~MenuCommands() = default;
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
    virtual void onRefreshChosen() = 0;
    virtual void onReportChosen() = 0;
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

    // Every caption, check mark and state as `session` holds it now.
    void refresh(const Session& session, bool autostartOn);

    TPopupMenu countMenu{"countMenu"};
    TPopupMenu manageMenu{"manageMenu"};
    TAction exitAction{"exitAction", Tr("終了(&X)")};
    TAction helpAction{"helpAction", Tr("ヘルプ(&H)")};
    TAction versionAction{"versionAction", Tr("バージョン(&V)")};
    TAction openManageMenuAction{"openManageMenuAction", Tr("右のポップアップメニューを表示(&R)")};
    TAction openCountMenuAction{"openCountMenuAction", Tr("左のポップアップメニューを表示(&L)")};

    std::array<TMenuItem*, SlotCount> countItems{};
    std::array<TMenuItem*, SlotCount> undoItems{};
    std::array<TMenuItem*, SlotCount> pauseItems{};
    std::array<TMenuItem*, SlotCount> registerItems{};
    TMenuItem* registerFirstItem = nullptr;
    TMenuItem* countItemsSeparator = nullptr;
    TMenuItem* openManageMenuItem = nullptr;
    TMenuItem* countExitSeparator = nullptr;
    TMenuItem* countExitItem = nullptr;
    TMenuItem* undoMenu = nullptr;
    TMenuItem* pauseMenu = nullptr;
    TMenuItem* sortSeparator = nullptr;
    TMenuItem* sortMenu = nullptr;
    TMenuItem* sortByClicksLeftItem = nullptr;
    TMenuItem* sortByProgressItem = nullptr;
    TMenuItem* sortByFrequencyItem = nullptr;
    TMenuItem* sortByRegistrationItem = nullptr;
    TMenuItem* registerMenu = nullptr;
    TMenuItem* optionsSeparator = nullptr;
    TMenuItem* optionsMenu = nullptr;
    TMenuItem* showCountStatusItem = nullptr;
    TMenuItem* clickHistoryItem = nullptr;
    TMenuItem* autostartItem = nullptr;
    TMenuItem* refreshSeparator = nullptr;
    TMenuItem* refreshItem = nullptr;
    TMenuItem* reportSeparator = nullptr;
    TMenuItem* reportItem = nullptr;
    TMenuItem* helpItem = nullptr;
    TMenuItem* versionItem = nullptr;
    TMenuItem* openCountMenuSeparator = nullptr;
    TMenuItem* openCountMenuItem = nullptr;
    TMenuItem* manageExitSeparator = nullptr;
    TMenuItem* manageExitItem = nullptr;

private:
    void refreshActionItems(const Session& session);

    // Slot stamps that could not be read, each reported once.
    std::set<std::pair<int, std::string>> m_reportedStamps;
};
