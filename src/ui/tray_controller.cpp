#include "ui/tray_controller.h"

#include <stdexcept>

#include "base/language.h"
#include "base/number_text.h"
#include "os/autostart.h"
#include "os/file_io.h"
#include "service/counter.h"
#include "service/session.h"
#include "ui/goal_question.h"
#include "ui/outcome_teller.h"
#include "ui/program_names.h"
#include "ui/registration_form.h"
#include "ui/report_runner.h"
#include "widgets/application.h"
#include "widgets/backend.h"

namespace {

// The year the program first appeared, for the rights notice.
constexpr const char* StartYear = "2005";

// One press from its start to its end however it ends: the flag that a press is being
// handled, and the person busy for the idle gate.
class PressInProgress {
public:
    PressInProgress(bool& flag, IdleGate& gate) : m_flag(flag), m_busy(gate.hold()) {
        m_flag = true;
    }
    ~PressInProgress() { m_flag = false; }
    PressInProgress(const PressInProgress&) = delete;
    PressInProgress& operator=(const PressInProgress&) = delete;

private:
    bool& m_flag;
    IdleGate::Hold m_busy;
};

}  // namespace

TrayController::TrayController(Application& app, Backend& backend, Session& session,
                               Counter& counter, IdleGate& gate, OutcomeTeller& outcomes,
                               GoalQuestion& goal, RegistrationForm& form, ReportRunner& report)
    : m_app(app),
      m_backend(backend),
      m_session(session),
      m_counter(counter),
      m_gate(gate),
      m_outcomes(outcomes),
      m_goal(goal),
      m_form(form),
      m_report(report) {
    m_backend.setTrayMenus(m_menus.countMenu, m_menus.manageMenu, *m_menus.openManageMenuItem,
                           *m_menus.openCountMenuItem);
}

void TrayController::refreshMenus() {
    m_menus.refresh(m_session);
}

// --- presses and menus ---------------------------------------------------------------

void TrayController::pressed(TrayPress press) {
    // A press that comes while an earlier one is still being handled (its menu is open,
    // its command shows a box, or the messages before its popup are processed) only
    // closes that menu: it neither chooses an item nor opens a second menu.
    if (m_pressActive) {
        if (press != TrayPress::Middle) {
            m_backend.closePopupMenu();
        }
        return;
    }
    if (press == TrayPress::Middle) {
        return;
    }
    const PressInProgress inProgress(m_pressActive, m_gate);
    prepareMenuPopup();
    const ScreenPoint at = m_backend.cursorPos();
    popup(press == TrayPress::Left ? m_menus.countMenu : m_menus.manageMenu, at);
}

void TrayController::hostChose(MenuItem& item) {
    // A host may send a choice at any moment, twice, or for an item its copy of the menu
    // shows while ours no longer does: it runs under the guard of a press, and only for an
    // item the menus refreshed now still offer.
    if (m_pressActive) {
        return;
    }
    const PressInProgress inProgress(m_pressActive, m_gate);
    // As at a popup: a change made to the file outside is taken first.
    onMenuPopup();
    if (!item.items().empty() ||
        !(ChoosableIn(item, m_menus.countMenu) || ChoosableIn(item, m_menus.manageMenu))) {
        return;
    }
    choose(item);
}

void TrayController::asPress(const std::function<void()>& command) {
    const PressInProgress inProgress(m_pressActive, m_gate);
    command();
}

void TrayController::countFromNotice(int n) {
    asPress([&] {
        m_app.beforeCommand();
        if (m_session.actions()[n].registered()) {
            onCountChosen(n);
        }
    });
}

void TrayController::popup(PopupMenu& menu, ScreenPoint at) {
    menu.setPopupPoint(at);
    // A close request that came while the messages before this popup were processed
    // found no menu to close; a menu opened now would make it wait for the user.
    if (m_app.closePending()) {
        return;
    }
    if (menu.onPopup) {
        menu.onPopup();
    }
    // The command runs only after the menu has closed, so that it may open boxes, the
    // form or the other menu.
    if (MenuItem* chosen = m_backend.popupMenu(menu, at)) {
        choose(*chosen);
    }
}

void TrayController::choose(MenuItem& item) {
    if (item.onChosen) {
        m_app.beforeCommand();
        item.onChosen();
    }
}

void TrayController::prepareMenuPopup() {
    m_backend.takeForeground();
    m_app.processMessages();
}

void TrayController::onOpenManageMenuChosen() {
    popup(m_menus.manageMenu, m_menus.countMenu.popupPoint());
    prepareMenuPopup();
}

void TrayController::onOpenCountMenuChosen() {
    popup(m_menus.countMenu, m_menus.manageMenu.popupPoint());
    prepareMenuPopup();
}

void TrayController::onMenuPopup() {
    // The one look at the file before the menu shows what it holds.
    m_app.beforeCommand();
    refreshMenus();
}

void TrayController::onSortChosen() {
    refreshMenus();
}

void TrayController::onExitChosen() {
    m_app.close();
}

// --- counting ------------------------------------------------------------------------

void TrayController::onCountChosen(int n) {
    const MenuChoiceOutcome outcome = m_counter.count(n);
    m_app.changed();
    m_outcomes.tell(outcome);
    if (outcome.change && outcome.change->goalReached) {
        m_goal.ask(n, *outcome.change);
    }
}

void TrayController::onUndoChosen(int n) {
    m_outcomes.tell(m_counter.undo(n));
}

void TrayController::onPauseChosen(int n) {
    if (n >= 0 && n < SlotCount) {
        m_counter.pause(n);
        refreshMenus();
    }
}

void TrayController::onRegisterChosen(int n) {
    m_form.open(n);
}

void TrayController::onRegisterFirstChosen() {
    m_form.openFirstFree();
}

// --- options, help, version, report --------------------------------------------------

void TrayController::onShowCountStatusChosen() {
    m_outcomes.tell(m_counter.toggleShowCountStatus());
    m_menus.showCountStatusItem->setChecked(m_session.settings().showCountStatus);
}

void TrayController::onClickHistoryChosen() {
    m_outcomes.tell(m_counter.toggleClickHistory());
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

void TrayController::onDayStartChosen(int hour) {
    m_outcomes.tell(m_counter.setDayStartHour(hour));
    // Which counts and undos the day allows moved with it.
    refreshMenus();
}

void TrayController::onIconShowsChosen(IconShows shows) {
    // The icon itself follows once the handler returns, as after any change.
    m_outcomes.tell(m_counter.chooseIconShows(shows));
    m_menus.refreshIconShowsItems(m_session);
}

void TrayController::onRefreshChosen() {
    m_app.ask(Tr("設定iniファイル \"plaudex.ini\" をリフレッシュしてよいですか？"),
              BoxButtons::YesNo);
    refreshMenus();
}

void TrayController::onHelpChosen() {
    // Beside the executable first, so a copy with its own help keeps it; then the data
    // folder of an install tree, in both modes.
    const AppFiles& files = m_session.files();
    if (IsRegularFile(files.helpFileName)) {
        m_backend.openDocument(files.helpFileName);
    } else if (IsRegularFile(files.installedHelpFileName)) {
        m_backend.openDocument(files.installedHelpFileName);
    } else {
        m_app.tell(TrFormat("\"%s\" is nothing.", {files.helpFileName}));
    }
}

void TrayController::onVersionChosen() {
    m_app.tell(ProgramVersionText() + "\r\n\r\n" + RightsNoticeText(StartYear));
}

void TrayController::onReportChosen() {
    m_report.run();
}

// --- restore -------------------------------------------------------------------------

namespace {

// The question before a restore: which backup, what it holds, and that nothing is lost.
std::string restoreQuestion(const Backup& backup, const BackupValues& values) {
    std::string text = TrFormat("%s のバックアップに戻しますか？", {BackupTimeText(backup)});
    text += "\r\n\r\n";
    bool any = false;
    for (const RewardSlot& slot : values.actions) {
        if (slot.registered()) {
            text += TrFormat("%s: %s / %s ポイント",
                             {slot.name, std::to_string(slot.points), std::to_string(slot.goal)}) +
                    "\r\n";
            any = true;
        }
    }
    if (!any) {
        text += std::string(Tr("(登録したアクションはありません)")) + "\r\n";
    }
    text += "\r\n";
    text += Tr("今の設定iniファイルは、戻す前にバックアップとして残します。");
    return text;
}

}  // namespace

void TrayController::onRestoreChosen(int n) {
    if (n < 0 || n >= static_cast<int>(m_menus.shownBackups.size())) {
        return;
    }
    const Backup backup = m_menus.shownBackups[static_cast<std::size_t>(n)];
    // A backup that cannot be read says so in the error box, before anything is asked.
    const BackupValues values = m_session.backups().read(backup);
    if (m_app.ask(restoreQuestion(backup, values), BoxButtons::YesNo) != BoxAnswer::Yes) {
        return;
    }
    const Counter::RestoreOutcome outcome = m_counter.restore(backup, values);
    if (!outcome.restored) {
        // The file could not be backed up first, so it was left as it is.
        throw std::runtime_error(outcome.save.failure + "\r\n" + Tr("何も戻していません。"));
    }
    refreshMenus();
    m_outcomes.tell(outcome);
    if (outcome.save.saved) {
        m_app.tell(TrFormat("%s のバックアップに戻しました。", {BackupTimeText(backup)}));
    }
}
