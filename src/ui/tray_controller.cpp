#include "ui/tray_controller.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "base/date_time.h"
#include "base/language.h"
#include "base/number_text.h"
#include "model/remind_at.h"
#include "model/reminder_notice.h"
#include "model/status.h"
#include "model/tray_tooltip.h"
#include "model/version_text.h"
#include "os/autostart.h"
#include "os/file_io.h"
#include "os/wall_clock_delay.h"
#include "report/report.h"
#include "service/merge_text.h"
#include "widgets/application.h"
#include "widgets/backend.h"

namespace {

// How long a request waits for a box or the form to go away: 100 looks 50 ms apart,
// five seconds in all, then it is told "busy".
constexpr int BusyLooks = 100;
constexpr int BusyLookMilliseconds = 50;

// The year the program first appeared, for the rights notice.
constexpr const char* StartYear = "2005";

// Holds the press flag for one press, and drops it however the press ends.
class PressInProgress {
public:
    explicit PressInProgress(bool& flag) : m_flag(flag) { m_flag = true; }
    ~PressInProgress() { m_flag = false; }
    PressInProgress(const PressInProgress&) = delete;
    PressInProgress& operator=(const PressInProgress&) = delete;

private:
    bool& m_flag;
};

// Whether `item` can be chosen now in `menu` as the program shows it: it and every
// submenu above it visible and enabled.
bool choosableIn(const TMenuItem& item, const TPopupMenu& menu) {
    for (const TMenuItem* at = &item; at; at = at->parent()) {
        if (at == &menu.items()) {
            return true;
        }
        if (!at->visible() || !at->enabled() || at->isSeparator()) {
            return false;
        }
    }
    return false;
}

ChannelReply toChannel(const ActionReply& reply) {
    return {reply.exitCode, reply.out, reply.err};
}

// The first run's notice is no action's: it takes an id no slot has.
constexpr int FirstRunNoticeId = 100;

std::vector<ReminderAction> reminderActionsOf(const Session& session,
                                              const std::vector<ActionStanding>& standings) {
    std::vector<ReminderAction> actions;
    for (const ActionStanding& standing : standings) {
        const RewardSlot& slot = session.actions()[standing.slot];
        ReminderAction action;
        action.slot = standing.slot;
        const RemindAtValue remind = ParseRemindAt(slot.remindAt);
        if (remind.kind == RemindAtValue::Kind::On) {
            action.remindAt = remind.time;
        }
        action.countableNow = standing.countable();
        action.heldUntil = standing.heldUntil;
        action.lastCountedAt = StampToMSecs(slot.lastCountAt);
        actions.push_back(action);
    }
    return actions;
}

}  // namespace

TrayController::TrayController(Session& session, Counter& counter, RegistrationForm& form)
    : m_session(session), m_counter(counter), m_form(form) {
    Application->backend().setTrayMenus(m_menus.countMenu, m_menus.manageMenu,
                                        *m_menus.openManageMenuItem, *m_menus.openCountMenuItem);
    m_form.OnButton = [this](RegistrationForm::Button button) { onFormButton(button); };
    m_form.OnMessage = [this](TMessage& message) { onWindowMessage(message); };
    m_form.OnCloseQuery = [this](TObject*, bool& canClose) { canClose = closeQuery(); };
    Application->OnBeforeCommand = [this] { tellMerges(m_session.refresh().merges, false); };
    Application->OnHandlersDone = [this] { catchUp(); };
    Backend& backend = Application->backend();
    const std::weak_ptr<int> alive = m_alive;
    backend.setNoticeHandlers({[this, alive](int id) {
                                   if (alive.lock()) {
                                       onNoticeCount(id, BusyLooks);
                                   }
                               },
                               [this, alive](int id) {
                                   if (alive.lock()) {
                                       onNoticeClicked(id);
                                   }
                               }});
    backend.watchWallClock([this, alive] {
        if (alive.lock() && Application) {
            // What was planned in wall-clock time is planned again on the new clock.
            m_wakeAt.reset();
            ++m_wakeNumber;
            Application->invokeGuarded([this] { tellMerges(m_session.refresh().merges, false); });
        }
    });
}

TrayController::~TrayController() {
    // A report still being made only reads its copy and writes its own files; it is let
    // finish, so that it never runs while the process ends.
    m_alive.reset();
    if (m_reportThread.joinable()) {
        m_reportThread.join();
    }
    if (Application) {
        Application->OnBeforeCommand = nullptr;
        Application->OnHandlersDone = nullptr;
        Application->backend().setNoticeHandlers({});
        Application->backend().watchWallClock(nullptr);
    }
    m_form.OnButton = nullptr;
    m_form.OnMessage = nullptr;
    m_form.OnCloseQuery = nullptr;
}

void TrayController::start() {
    m_trayIcon.cbSize = NOTIFYICONDATA_V1_SIZE;
    m_trayIcon.hIcon = "MAINICON";
    m_trayIcon.hWnd = &m_form;
    m_trayIcon.uCallbackMessage = WM_TRAYICON;
    m_trayIcon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    Shell_NotifyIcon(NIM_ADD, m_trayIcon);

    const Session::StartOutcome started = m_session.start(NowText());
    rememberThePreviousRun(started.previousStart, started.previousExit);
    if (started.heldBecause) {
        std::fprintf(stderr, "plaudex: %s\n", started.heldBecause->c_str());
        Application->MessageBox(*started.heldBecause);
    } else {
        tell(started.save);
        if (!m_session.iniExistedAtStart() && started.save.saved) {
            // The first file of this user's: the one time nothing tells where to begin.
            // Without a notification server the tooltip still says it.
            Notice welcome;
            welcome.id = FirstRunNoticeId;
            welcome.title = FirstRunNoticeTitle();
            welcome.body = FirstRunHint();
            Application->backend().showNotice(welcome);
            m_firstRunNoticeOpen = true;
        }
    }
    tellMerges(started.merges, true);
    refreshMenus();
}

void TrayController::tellMerges(const std::vector<CopyMerge>& merges, bool boxNow) {
    for (const CopyMerge& copy : merges) {
        std::fprintf(stderr, "plaudex: %s\n", MergeLine(copy).c_str());
        m_mergeBoxes.push_back(MergeBoxText(copy));
    }
    if (m_mergeBoxes.empty()) {
        return;
    }
    if (boxNow) {
        showMergeBoxes();
        return;
    }
    const std::weak_ptr<int> alive = m_alive;
    Application->backend().callLater(0, [this, alive] {
        if (alive.lock()) {
            showMergeBoxesWhenFree();
        }
    });
}

void TrayController::showMergeBoxesWhenFree() {
    // Never over a menu, a box or the form of ours: the user finishes those first.
    if (Application->handling() || m_pressActive || m_form.showing()) {
        const std::weak_ptr<int> alive = m_alive;
        Application->backend().callLater(BusyLookMilliseconds, [this, alive] {
            if (alive.lock()) {
                showMergeBoxesWhenFree();
            }
        });
        return;
    }
    showMergeBoxes();
}

void TrayController::showMergeBoxes() {
    // Taken first: a merge told while a box shows queues its own.
    for (const std::string& text : std::exchange(m_mergeBoxes, {})) {
        Application->MessageBox(text);
    }
}

bool TrayController::closeQuery() {
    if (m_session.closed()) {
        // Already shut down (a second close request while the first was ending).
        return true;
    }
    // Saved here, where a failure can still be reported; a failure leaves the session
    // open so that the next close repeats the whole sequence.
    for (const CopyMerge& copy : m_session.close(NowText())) {
        // The program is ending: the line is all that can still say it.
        std::fprintf(stderr, "plaudex: %s\n", MergeLine(copy).c_str());
    }
    // Nothing of ours stays on screen once the program is gone: its buttons would
    // count into nothing.
    withdrawAllNotices();
    Shell_NotifyIcon(NIM_DELETE, m_trayIcon);
    return true;
}

void TrayController::tell(const SaveOutcome& outcome) {
    tellMerges(outcome.merges, false);
    if (outcome.saved) {
        Application->noteSaveSucceeded();
    } else if (outcome.tellUser) {
        Application->HandleException(std::runtime_error(outcome.failure));
    }
}

void TrayController::tell(const ChangeOutcome& outcome) {
    tell(outcome.save);
    // The history line's failure after the save's: it ends the handler, and the error box
    // that every handler's guard shows names it.
    if (outcome.historyFailure) {
        std::rethrow_exception(outcome.historyFailure);
    }
}

void TrayController::refreshMenus() {
    m_menus.refresh(m_session, AutostartEnabled(ApplicationId));
}

// --- the tray icon -------------------------------------------------------------------

void TrayController::onWindowMessage(TMessage& message) {
    if (message.Msg == WM_TRAYICON) {
        onTrayIcon(message);
    } else if (message.Msg == WM_TRAYMENUCHOICE) {
        onHostMenuChoice(message);
    }
}

void TrayController::onHostMenuChoice(TMessage& message) {
    message.Result = 0;
    // A host may send a choice at any moment, twice, or for an item its copy of the menu
    // shows while ours no longer does: it runs under the guard of a press, and only for
    // an item the menus refreshed now still offer.
    if (m_pressActive || !message.LParam) {
        return;
    }
    const PressInProgress press(m_pressActive);
    auto* item = reinterpret_cast<TMenuItem*>(message.LParam);
    // As at a popup: a change made to the file outside is taken first.
    onMenuPopup();
    if (!item->items().empty() ||
        !(choosableIn(*item, m_menus.countMenu) || choosableIn(*item, m_menus.manageMenu))) {
        return;
    }
    item->Click();
}

void TrayController::onTrayIcon(TMessage& message) {
    message.Result = 0;
    // A press that comes while an earlier one is still being handled (its menu is open,
    // its command shows a box, or the messages before its popup are processed) only
    // closes that menu: it neither chooses an item nor opens a second menu.
    if (m_pressActive) {
        if (message.LParam == WM_LBUTTONDOWN || message.LParam == WM_RBUTTONDOWN) {
            Application->backend().closePopupMenu();
        }
        return;
    }
    const PressInProgress press(m_pressActive);
    if (message.LParam == WM_LBUTTONDOWN) {
        prepareMenuPopup();
        const TPoint at = GetCursorPos();
        m_menus.countMenu.Popup(at.x, at.y);
    }
    if (message.LParam == WM_RBUTTONDOWN) {
        prepareMenuPopup();
        const TPoint at = GetCursorPos();
        m_menus.manageMenu.Popup(at.x, at.y);
    }
}

void TrayController::prepareMenuPopup() {
    SetForegroundWindow(m_form);
    Application->ProcessMessages();
}

void TrayController::onOpenManageMenuChosen() {
    const TPoint at = m_menus.countMenu.popupPoint();
    m_menus.manageMenu.Popup(at.x, at.y);
    prepareMenuPopup();
}

void TrayController::onOpenCountMenuChosen() {
    const TPoint at = m_menus.manageMenu.popupPoint();
    m_menus.countMenu.Popup(at.x, at.y);
    prepareMenuPopup();
}

void TrayController::onMenuPopup() {
    tellMerges(m_session.refresh().merges, false);
    refreshMenus();
}

void TrayController::onSortChosen() {
    refreshMenus();
}

void TrayController::onExitChosen() {
    m_form.Close();
}

// --- counting ------------------------------------------------------------------------

void TrayController::onCountChosen(int n) {
    const MenuChoiceOutcome outcome = m_counter.count(n);
    tell(outcome);
    if (outcome.change && outcome.change->goalReached) {
        askAtGoal(n, *outcome.change);
    }
}

void TrayController::onUndoChosen(int n) {
    tell(m_counter.undo(n));
}

void TrayController::onRegisterFirstChosen() {
    for (int n = 0; n < SlotCount; ++n) {
        if (!m_session.actions()[n].registered()) {
            onRegisterChosen(n);
            return;
        }
    }
}

void TrayController::onPauseChosen(int n) {
    if (n >= 0 && n < SlotCount) {
        m_counter.pause(n);
        refreshMenus();
    }
}

void TrayController::askAtGoal(int n, const PointChange& change) {
    const RewardSlot& slot = m_session.actions().at(n);
    switch (MessageDlg(GoalQuestionText(slot), TMsgDlgType::mtCustom, mbYes | mbNo | mbCancel, 0)) {
        case mrYes:
            // The line names the points before the count, as the goal line does.
            tell(m_counter.resetPoints(n, change.stamp, change.oldPoint));
            break;
        case mrNo:
            onRegisterChosen(n);
            break;
        default:
            break;
    }
}

// --- the registration form -----------------------------------------------------------

void TrayController::onRegisterChosen(int n) {
    const RewardSlot& slot = m_counter.slotForForm(n);
    m_form.showSlot(n, slot, m_session.settings().showCountStatus, versionText());
}

void TrayController::onFormButton(RegistrationForm::Button button) {
    const int n = m_form.editedSlot();
    switch (button) {
        case RegistrationForm::Button::Ok: {
            const Counter::RegistrationOutcome outcome =
                m_counter.saveRegistration(n, m_form.shown(), m_form.entered());
            if (!outcome.refused.empty()) {
                Application->MessageBox(outcome.refused);
                return;
            }
            tell(outcome);
            break;
        }
        case RegistrationForm::Button::Delete:
            tell(m_counter.deleteRegistration(n));
            break;
        case RegistrationForm::Button::Reset:
            tell(m_counter.resetPoints(n, NowText(), m_session.actions().at(n).points));
            break;
        case RegistrationForm::Button::Cancel:
            m_form.Hide();
            return;
    }
    m_form.Hide();
    refreshMenus();
}

// --- options, help, version, report --------------------------------------------------

void TrayController::onShowCountStatusChosen() {
    tell(m_counter.toggleShowCountStatus());
    m_menus.showCountStatusItem->setChecked(m_session.settings().showCountStatus);
}

void TrayController::onClickHistoryChosen() {
    tell(m_counter.toggleClickHistory());
    m_menus.clickHistoryItem->setChecked(m_session.settings().clickHistory);
}

void TrayController::onAutostartChosen() {
    // A failure throws before the check mark moves, so the box that reports it is all
    // that changes.
    if (AutostartEnabled(ApplicationId)) {
        DisableAutostart(ApplicationId);
    } else {
        EnableAutostart(
            {ApplicationId, "Plaudex", ApplicationId, AutostartProgram(m_session.files())});
    }
    m_menus.autostartItem->setChecked(AutostartEnabled(ApplicationId));
}

void TrayController::onRefreshChosen() {
    MessageDlg(Tr("設定iniファイル \"plaudex.ini\" をリフレッシュしてよいですか？"),
               TMsgDlgType::mtCustom, mbYes | mbNo, 0);
    refreshMenus();
}

void TrayController::onHelpChosen() {
    // Beside the executable first, so a copy with its own help keeps it; then the data
    // folder of an install tree, in both modes.
    const AppFiles& files = m_session.files();
    if (IsRegularFile(files.helpFileName)) {
        ShellExecuteOpen(&m_form, files.helpFileName);
    } else if (IsRegularFile(files.installedHelpFileName)) {
        ShellExecuteOpen(&m_form, files.installedHelpFileName);
    } else {
        Application->MessageBox(TrFormat("\"%s\" is nothing.", {files.helpFileName}));
    }
}

void TrayController::onVersionChosen() {
    Application->MessageBox(versionText() + "\r\n\r\n" + RightsNoticeText(StartYear));
}

std::string TrayController::versionText() const {
    return std::string(Tr(ApplicationTitle)) + "\r\n" + "plaudex" + ".exe" + "\r\n" + "version " +
           VersionNumberText();
}

void TrayController::onReportChosen() {
    // The report of a long log takes a while; one is enough, and it opens its page when
    // done.
    if (m_reportRunning) {
        return;
    }
    if (m_reportThread.joinable()) {
        m_reportThread.join();
    }
    // Taken here, on the loop's thread: the slots and options in memory are newer than
    // the INI file until the next save, and the worker must not touch them.
    ReportInput input = reportInputFrom(m_session.actions(), m_session.settings().clickHistory,
                                        m_session.files().logFileName);
    m_reportRunning = true;
    Backend& backend = Application->backend();
    const std::weak_ptr<int> alive = m_alive;
    TForm* window = &m_form;
    // Off the loop's thread, so the tray stays responsive however long the log is.
    m_reportThread = std::thread([this, &backend, alive, window, input = std::move(input)] {
        std::function<void()> done;
        try {
            const ReportFiles files = buildReport(input);
            done = [this, window, page = files.html] {
                m_reportRunning = false;
                ShellExecuteOpen(window, page);
            };
        } catch (const std::exception& e) {
            done = [this, error = std::string(e.what())] {
                m_reportRunning = false;
                throw std::runtime_error(error);
            };
        }
        backend.post([alive, done = std::move(done)] {
            // The program may have ended meanwhile.
            if (alive.lock() && Application != nullptr) {
                Application->invokeGuarded(done);
            }
        });
    });
}

// --- requests of other processes -----------------------------------------------------

void TrayController::takeRequest(const ChannelRequest& request, RequestAnswer answer) {
    ActionCommand command;
    command.action = request.argument;
    command.callerWaiting = request.callerWaiting;
    if (request.verb == "count") {
        command.kind = ActionCommand::Kind::Count;
    } else if (request.verb == "undo") {
        command.kind = ActionCommand::Kind::Undo;
    } else if (request.verb == "status" || request.verb == "status-json") {
        command.kind = ActionCommand::Kind::Status;
        command.json = request.verb == "status-json";
        answerStatusNow(command, answer);
        return;
    } else {
        answer({ExitUsage, "", "plaudex: unknown request: " + request.verb + "\n"});
        return;
    }
    runRequestWhenFree(command, std::move(answer), BusyLooks);
}

bool TrayController::refuseWhileIniMissing(const RequestAnswer& answer) const {
    // The file back, or an action in a menu, lifts this.
    if (const auto refusal = m_session.refusalWhileIniMissing()) {
        answer({ExitFailed, "", "plaudex: " + *refusal + "\n"});
        return true;
    }
    return false;
}

void TrayController::answerStatusNow(const ActionCommand& command, const RequestAnswer& answer) {
    if (m_session.closed()) {
        answer({ExitFailed, "", "plaudex: the running copy is ending\n"});
        return;
    }
    if (refuseWhileIniMissing(answer)) {
        return;
    }
    // A status changes nothing, so it neither waits for nor closes what the user has open
    // (a menu, a box, the form): it answers at once, after the one look at the file every
    // command takes. Errors go to the caller, never into a box over a menu.
    try {
        tellMerges(m_session.refresh().merges, false);
        const ActionReply reply = m_counter.run(command);
        tellMerges(reply.merges, false);
        answer(toChannel(reply));
    } catch (const std::exception& e) {
        answer({ExitFailed, "", std::string("plaudex: ") + e.what() + "\n"});
    }
}

void TrayController::runRequestWhenFree(const ActionCommand& command, RequestAnswer answer,
                                        int looksLeft) {
    if (m_session.closed()) {
        answer({ExitFailed, "", "plaudex: the running copy is ending\n"});
        return;
    }
    // A command must not run inside another one (a menu, a box, the form's edit), just as
    // a tray press does not. Each is the user's to finish, an open menu too: the digit
    // about to be pressed must still count. So the request waits, for a while, and then
    // runs on the state the user's choice left, which the next menu shows.
    if (Application->handling() || m_pressActive || m_form.showing()) {
        if (command.callerWaiting && !command.callerWaiting()) {
            // Its caller gave up: nobody waits for the command any more.
            answer({ExitFailed, "", "plaudex: the caller stopped waiting; nothing was done\n"});
            return;
        }
        if (looksLeft <= 0) {
            answer({ExitFailed, "", "plaudex: busy\n"});
            return;
        }
        const std::weak_ptr<int> alive = m_alive;
        Application->backend().callLater(
            BusyLookMilliseconds, [this, alive, command, answer = std::move(answer), looksLeft] {
                if (!alive.lock()) {
                    answer({ExitFailed, "", "plaudex: the running copy is ending\n"});
                    return;
                }
                runRequestWhenFree(command, answer, looksLeft - 1);
            });
        return;
    }
    if (refuseWhileIniMissing(answer)) {
        return;
    }
    Application->invokeGuarded([&] {
        // Held like a tray press, so a press while the goal question shows only closes
        // its menu.
        const PressInProgress press(m_pressActive);
        // What changed in the file outside shows in the answer, as in a menu.
        Application->BeforeCommand();
        const ActionReply reply = m_counter.run(command);
        tellMerges(reply.merges, false);
        // Answered once the file is saved; the question at the goal is the user's, not
        // the caller's, so the caller does not wait for it.
        answer(toChannel(reply));
        if (reply.goalSlot >= 0) {
            askAtGoal(reply.goalSlot, reply.change);
        }
    });
}

// --- reminders and the tooltip -------------------------------------------------------

void TrayController::catchUp() {
    if (m_session.closed()) {
        return;
    }
    // Where each action stands, worked out once for both.
    const std::int64_t now = GateNow();
    const std::vector<ActionStanding> standings =
        StandingsAt(m_session.actions(), m_session.pausedSet(), now);
    planReminders(standings, now);
    updateTooltip(standings, now);
}

void TrayController::rememberThePreviousRun(const std::string& started, const std::string& exited) {
    // A run that was up at today's time and ended cleanly after it spoke then (or found
    // the action counted): a start later the same day must not say it again. A run that
    // crashed leaves no exit stamp, and its notice may be said once more.
    const std::optional<std::int64_t> from = StampToMSecs(started);
    const std::optional<std::int64_t> to = StampToMSecs(exited);
    if (!from || !to || *to < *from) {
        return;
    }
    const std::int64_t now = GateNow();
    const std::int64_t today = now / MSecsPerDay;
    for (int n = 0; n < SlotCount; ++n) {
        const RemindAtValue remind = ParseRemindAt(m_session.actions()[n].remindAt);
        if (!m_session.actions()[n].registered() || remind.kind != RemindAtValue::Kind::On) {
            continue;
        }
        const std::int64_t due =
            today * MSecsPerDay + std::int64_t{remind.time.minutesIntoDay()} * 60'000;
        if (*from <= due && due <= *to && *to <= now) {
            m_reminders[n].shownOnDay = today;
        }
    }
}

void TrayController::planReminders(const std::vector<ActionStanding>& standings, std::int64_t now) {
    const ReminderPlan plan =
        PlanReminders(reminderActionsOf(m_session, standings), m_reminders, now);
    m_reminders = plan.records;
    Backend& backend = Application->backend();
    for (const int n : plan.withdraw) {
        backend.withdrawNotice(n);
    }
    for (const int n : plan.show) {
        showReminder(n);
    }
    if (plan.wakeAt) {
        setWakeTimer(*plan.wakeAt, now);
    }
}

void TrayController::showReminder(int n) {
    const RewardSlot& slot = m_session.actions().at(n);
    Notice notice;
    notice.id = n;
    notice.title = slot.name;
    notice.body = ReminderNoticeBody(slot);
    notice.offerCount = true;
    Application->backend().showNotice(notice);
}

void TrayController::setWakeTimer(std::int64_t wakeAt, std::int64_t now) {
    // One timer: a later wake than the pending one needs none (that one plans again
    // when it comes); an earlier one takes its place.
    if (m_wakeAt && *m_wakeAt <= wakeAt) {
        return;
    }
    m_wakeAt = wakeAt;
    const int number = ++m_wakeNumber;
    // The planner never looks further than two days ahead, well inside an int.
    const auto delay =
        static_cast<int>(std::min<std::int64_t>(WallClockDelay(now, wakeAt), INT_MAX));
    const std::weak_ptr<int> alive = m_alive;
    Application->backend().callLater(delay, [this, alive, number] {
        if (!alive.lock() || !Application || number != m_wakeNumber) {
            return;
        }
        m_wakeAt.reset();
        // A count made meanwhile in the file (another machine) keeps the notice away;
        // the planning itself runs once the handler returns.
        Application->invokeGuarded([this] { tellMerges(m_session.refresh().merges, false); });
    });
}

void TrayController::updateTooltip(const std::vector<ActionStanding>& standings, std::int64_t now) {
    std::vector<TooltipAction> actions;
    for (const ActionStanding& standing : standings) {
        const RewardSlot& slot = m_session.actions()[standing.slot];
        TooltipAction action;
        action.name = slot.name;
        action.points = slot.points;
        action.goal = slot.goal;
        action.paused = standing.paused;
        action.heldUntil = standing.heldUntil;
        actions.push_back(std::move(action));
    }
    std::string text = TrayTooltipText(Tr(ApplicationTitle), actions, now);
    if (actions.empty()) {
        text += "\n" + FirstRunHint();
    }
    Backend& backend = Application->backend();
    if (const std::size_t limit = backend.trayTooltipLimit(); limit > 0) {
        text = CutToUtf16Units(text, limit);
    }
    if (text != m_tooltip) {
        m_tooltip = text;
        backend.setTrayTooltip(text);
    }
}

void TrayController::onNoticeCount(int id, int looksLeft) {
    if (id < 0 || id >= SlotCount || m_session.closed()) {
        return;
    }
    // Counted as the count item would be, never inside another command: while a menu, a
    // box or the form is open, it waits as a request does.
    if (m_pressActive || m_form.showing()) {
        if (looksLeft <= 0) {
            return;
        }
        const std::weak_ptr<int> alive = m_alive;
        Application->backend().callLater(BusyLookMilliseconds, [this, alive, id, looksLeft] {
            if (alive.lock() && Application) {
                Application->invokeGuarded([&] { onNoticeCount(id, looksLeft - 1); });
            }
        });
        return;
    }
    const PressInProgress press(m_pressActive);
    Application->BeforeCommand();
    if (!m_session.actions()[id].registered()) {
        return;
    }
    onCountChosen(id);
}

void TrayController::onNoticeClicked(int id) {
    if (id == FirstRunNoticeId) {
        m_firstRunNoticeOpen = false;
    }
    if (m_session.closed()) {
        return;
    }
    // As a second launch does: the count menu beside the icon.
    TMessage press{WM_TRAYICON, 0, WM_LBUTTONDOWN};
    onTrayIcon(press);
}

void TrayController::withdrawAllNotices() {
    Backend& backend = Application->backend();
    for (auto& [n, record] : m_reminders) {
        if (record.open) {
            record.open = false;
            backend.withdrawNotice(n);
        }
    }
    if (m_firstRunNoticeOpen) {
        m_firstRunNoticeOpen = false;
        backend.withdrawNotice(FirstRunNoticeId);
    }
    ++m_wakeNumber;
    m_wakeAt.reset();
}
