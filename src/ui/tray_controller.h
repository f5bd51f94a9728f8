#pragma once

#include "ui/idle_gate.h"
#include "ui/tray_menus.h"
#include "widgets/tray_icon.h"

class Application;
class Backend;
class Counter;
class GoalQuestion;
class OutcomeTeller;
class RegistrationForm;
class ReportRunner;
class Session;

// Presses on the tray icon and the commands of its two menus (ours, or a host's copy of
// them), turned into the counter's use cases. Holds no state of the user's files; the
// session does.
class TrayController final : public MenuCommands {
public:
    TrayController(Application& app, Backend& backend, Session& session, Counter& counter,
                   IdleGate& gate, OutcomeTeller& outcomes, GoalQuestion& goal,
                   RegistrationForm& form, ReportRunner& report);
    TrayController(const TrayController&) = delete;
    TrayController& operator=(const TrayController&) = delete;

    TrayMenus& menus() { return m_menus; }
    void refreshMenus();

    void pressed(TrayPress press);
    // A choice in a menu the tray host draws: run only for an item our refreshed menus
    // still offer.
    void hostChose(MenuItem& item);
    // Runs `command` as a press would run it: the person is busy meanwhile, and a press
    // on the icon only closes its menu. For the commands of other doors (a request, the
    // notice's Count).
    void asPress(const std::function<void()>& command);
    // The notice's Count, counted as the count item would be.
    void countFromNotice(int n);

    // MenuCommands
    void onMenuPopup() override;
    void onCountChosen(int n) override;
    void onUndoChosen(int n) override;
    void onPauseChosen(int n) override;
    void onRegisterChosen(int n) override;
    void onRegisterFirstChosen() override;
    void onSortChosen() override;
    void onShowCountStatusChosen() override;
    void onClickHistoryChosen() override;
    void onAutostartChosen() override;
    void onDayStartChosen(int hour) override;
    void onIconShowsChosen(IconShows shows) override;
    void onRefreshChosen() override;
    void onReportChosen() override;
    void onRestoreChosen(int n) override;
    void onHelpChosen() override;
    void onVersionChosen() override;
    void onOpenManageMenuChosen() override;
    void onOpenCountMenuChosen() override;
    void onExitChosen() override;

private:
    // Records the point, refreshes, shows `menu` and after it closed runs the chosen
    // item's command. While a close request is pending it shows nothing and runs
    // nothing, as if dismissed.
    void popup(PopupMenu& menu, ScreenPoint at);
    void choose(MenuItem& item);
    void prepareMenuPopup();

    Application& m_app;
    Backend& m_backend;
    Session& m_session;
    Counter& m_counter;
    IdleGate& m_gate;
    OutcomeTeller& m_outcomes;
    GoalQuestion& m_goal;
    RegistrationForm& m_form;
    ReportRunner& m_report;
    TrayMenus m_menus{*this};
    // Set while a press on the tray icon is handled, its menu and command included (a
    // host's menu choice and the commands of other doors count as presses too).
    bool m_pressActive = false;
};
