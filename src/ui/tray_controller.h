#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/reminder_planner.h"
#include "model/status.h"
#include "os/command_channel.h"
#include "service/counter.h"
#include "service/session.h"
#include "ui/registration_form.h"
#include "ui/tray_menus.h"
#include "widgets/shell.h"

// The tray icon reports its mouse messages with this window message.
inline constexpr std::uint32_t WM_TRAYICON = WM_USER + 100;

// Names the launcher, the icon, the metainfo and the login entry alike.
inline constexpr const char* ApplicationId = PLAUDEX_APP_ID;

// What the person and other processes do with the running program, turned into the
// counter's use cases: the tray icon's presses and menus, a host's menu choices, the
// registration form's buttons, the goal question, the options, and requests of other
// processes. Holds no state of the user's files; the session does.
class TrayController final : public MenuCommands {
public:
    TrayController(Session& session, Counter& counter, RegistrationForm& form);
    ~TrayController() override;
    TrayController(const TrayController&) = delete;
    TrayController& operator=(const TrayController&) = delete;

    // The start: the tray icon, then the session's start, then the menus.
    void start();
    // Whether the program may end now: the session's end is on file (or can never be).
    bool closeQuery();

    // A request of another process (the command line's count, undo, status). A count or
    // undo runs as the menu's command would, once no other command runs (an open menu
    // included); a status answers at once. `answer` is called once.
    using RequestAnswer = std::function<void(const ChannelReply&)>;
    void takeRequest(const ChannelRequest& request, RequestAnswer answer);

    // The tray icon's messages and a host's menu choices, as the window receives them.
    void onWindowMessage(TMessage& message);

    TrayMenus& menus() { return m_menus; }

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
    void onRefreshChosen() override;
    void onReportChosen() override;
    void onHelpChosen() override;
    void onVersionChosen() override;
    void onOpenManageMenuChosen() override;
    void onOpenCountMenuChosen() override;
    void onExitChosen() override;

private:
    void onTrayIcon(TMessage& message);
    void onHostMenuChoice(TMessage& message);
    void prepareMenuPopup();
    void refreshMenus();
    // Tells the user of a failed save, once per run of failures; memory keeps the change
    // and the next action and the exit try again.
    void tell(const SaveOutcome& outcome);
    // The same, then the failure of the change's history line, if any.
    void tell(const ChangeOutcome& outcome);
    // The goal question after count `change` of slot `n` reached its goal, and what its
    // answer does (reset, the form, nothing).
    void askAtGoal(int n, const PointChange& change);
    // Says what each merge of a conflict copy did: a line on standard error at once, and
    // its box when nothing else of ours is open (at once when `boxNow`).
    void tellMerges(const std::vector<CopyMerge>& merges, bool boxNow);
    void showMergeBoxesWhenFree();
    void showMergeBoxes();
    void onFormButton(RegistrationForm::Button button);
    std::string versionText() const;

    // Reminders and the tooltip: after every change, at the planned instant and when the
    // wall clock moved, the notices are brought in line with the state and the one timer
    // is set to the next instant that matters.
    void catchUp();
    void planReminders(const std::vector<ActionStanding>& standings, std::int64_t now);
    // What the run before this one said today: it was running at the reminder's time.
    void rememberThePreviousRun(const std::string& started, const std::string& exited);
    void setWakeTimer(std::int64_t wakeAt, std::int64_t now);
    void showReminder(int n);
    void updateTooltip(const std::vector<ActionStanding>& standings, std::int64_t now);
    void onNoticeCount(int id, int looksLeft);
    void onNoticeClicked(int id);
    void withdrawAllNotices();

    bool refuseWhileIniMissing(const RequestAnswer& answer) const;
    void runRequestWhenFree(const ActionCommand& command, RequestAnswer answer, int looksLeft);
    void answerStatusNow(const ActionCommand& command, const RequestAnswer& answer);

    Session& m_session;
    Counter& m_counter;
    RegistrationForm& m_form;
    TrayMenus m_menus{*this};
    // The notification-icon record, filled once at start.
    NOTIFYICONDATA m_trayIcon;
    // Set while a press on the tray icon is handled, its menu and command included (a
    // host's menu choice and a request's command count as presses too).
    bool m_pressActive = false;
    // The report being made, and whether its result is still to come.
    std::thread m_reportThread;
    bool m_reportRunning = false;
    // What was said by reminders this run, and the one pending wake: its instant and
    // its number (a wake that was replaced by an earlier one finds its number gone).
    ReminderRecords m_reminders;
    std::optional<std::int64_t> m_wakeAt;
    int m_wakeNumber = 0;
    bool m_firstRunNoticeOpen = false;
    std::string m_tooltip;
    // Tasks posted to the loop hold it weakly: gone, the controller takes no more of them.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    // Boxes of merges still to show.
    std::vector<std::string> m_mergeBoxes;
};
