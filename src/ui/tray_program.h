#pragma once

#include "os/app_files.h"
#include "service/counter.h"
#include "service/session.h"
#include "ui/goal_question.h"
#include "ui/idle_gate.h"
#include "ui/merge_teller.h"
#include "ui/outcome_teller.h"
#include "ui/registration_form.h"
#include "ui/reminder_presenter.h"
#include "ui/report_runner.h"
#include "ui/request_queue.h"
#include "ui/tray_controller.h"
#include "widgets/backend.h"

class Application;

// The composition root of the running program: one session of the user's files, the
// counter on it, and the small parts that tie the desktop to them, each handed what it
// uses. It hears what the person does and passes each event to the part whose job it is.
// Made once per run; nothing of it is global.
class TrayProgram final : public DesktopEvents {
public:
    TrayProgram(Application& app, AppFiles files);
    ~TrayProgram() override;
    TrayProgram(const TrayProgram&) = delete;
    TrayProgram& operator=(const TrayProgram&) = delete;

    // The start-up, guarded like any handler (so that a close request that comes while it
    // shows a box waits for it); requests of other processes that came meanwhile follow.
    void start();
    // The program's end, as Exit or a close request runs it: the session's end on file,
    // then nothing of ours left on screen. A failed save throws and leaves the session
    // open, so that the next close repeats the whole sequence.
    void close();

    Session& session() { return m_session; }
    const Session& session() const { return m_session; }
    RegistrationForm& form() { return m_form; }
    TrayController& controller() { return m_controller; }
    TrayMenus& menus() { return m_controller.menus(); }
    RequestQueue& requests() { return m_requests; }

    // DesktopEvents
    void trayPressed(TrayPress press) override;
    void hostMenuChosen(MenuItem& item) override;
    void noticeCountChosen(int id) override;
    void noticeClicked(int id) override;
    void noticeNotShown(int id) override;
    void dialogButtonPressed(DialogButton button) override;

private:
    Application& m_app;
    Backend& m_backend;
    Session m_session;
    Counter m_counter{m_session};
    IdleGate m_gate;
    // Busy until the start-up is done: a request that comes meanwhile waits for it.
    IdleGate::Hold m_starting{m_gate};
    MergeTeller m_merges{m_backend, m_gate};
    OutcomeTeller m_outcomes{m_app, m_merges};
    ReportRunner m_report{m_app, m_session};
    RegistrationForm m_form;
    GoalQuestion m_goal{m_app, m_session, m_counter, m_outcomes, m_form};
    TrayController m_controller;
    ReminderPresenter m_reminders;
    RequestQueue m_requests;
};

// Runs the tray program on `backend` until it ends: the application, the program built at
// its start, the loop. Returns the process's exit code (1 when a system close had to give
// up saving).
int RunTrayProgram(Backend& backend);
