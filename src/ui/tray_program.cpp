/*
 * Ties the parts of the tray program together and takes them through one run. The constructor
 * hooks them into the application and the backend, start opens the session behind the icon, and
 * each desktop event is handed to one part. Closing saves first and clears the screen afterwards,
 * so a failed save leaves the program usable. The destructor takes every hook back.
 */
#include "ui/tray_program.h"

#include <cstdio>
#include <utility>

#include "base/date_time.h"
#include "ui/program_names.h"
#include "ui/registration_layout.h"
#include "widgets/application.h"

// Members are built in the order the class declares them. The form gets its callback before the
// controller exists, so that callback must not run until construction is over.
TrayProgram::TrayProgram(Application& app, AppFiles files)
    : m_app(app),
      m_backend(app.backend()),
      m_session(std::move(files)),
      m_gate(app),
      m_form(m_app, m_backend, m_session, m_counter, m_outcomes, m_gate,
             [this] { m_controller.refreshMenus(); }),
      m_controller(m_app, m_backend, m_session, m_counter, m_gate, m_outcomes, m_goal, m_form,
                   m_report),
      m_reminders(m_app, m_backend, m_session, m_gate, m_merges,
                  [this](int n) { m_controller.countFromNotice(n); }),
      m_requests(m_app, m_session, m_counter, m_gate, m_merges, m_goal, m_controller) {
    m_backend.setDialogLayout(RegistrationLayout());
    m_app.onBeforeCommand = [this] {
        const RefreshOutcome refreshed = m_session.refresh();
        m_merges.tell(refreshed.merges);
        // A count another machine made takes its notice away before the menu shows.
        if (refreshed.reread) {
            m_reminders.catchUp();
        }
    };
    m_app.onHandlersDone = [this] { m_reminders.catchUp(); };
    m_app.onChanged = [this] { m_reminders.catchUp(); };
    m_app.onClose = [this] { close(); };
    m_backend.setEvents(this);
    m_backend.setRequestHandler([this](const ChannelRequest& request, RequestQueue::Answer answer) {
        m_requests.take(request, std::move(answer));
    });
}

TrayProgram::~TrayProgram() {
    // The hooks capture this object, and the application and backend live on after it, so they are
    // cleared before the members are destroyed.
    m_backend.setRequestHandler(nullptr);
    m_backend.setEvents(nullptr);
    m_app.onClose = nullptr;
    m_app.onChanged = nullptr;
    m_app.onHandlersDone = nullptr;
    m_app.onBeforeCommand = nullptr;
    m_backend.setDialogLayout({});
}

void TrayProgram::start() {
    m_app.guarded([this] {
        m_backend.showTrayIcon({m_app.title(), "MAINICON", IconFace{}});
        const Session::StartOutcome started = m_session.start(NowText());
        m_reminders.rememberThePreviousRun(started.previousStart, started.previousExit);
        if (started.heldBecause) {
            std::fprintf(stderr, "plaudex: %s\n", started.heldBecause->c_str());
            m_app.tell(*started.heldBecause);
        } else {
            m_outcomes.tell(started.save);
            // The welcome needs both: no INI before this run, and a first save that succeeded.
            if (!m_session.iniExistedAtStart() && started.save.saved) {
                m_reminders.welcome();
            }
        }
        m_merges.tell(started.merges);
        m_controller.refreshMenus();
    });
    // Reached even if the start-up threw, since the guard reports the exception and returns. The
    // queue opens before the start-up's hold on the gate is given up.
    m_requests.open();
    m_starting = IdleGate::Hold();
}

void TrayProgram::close() {
    if (m_session.closed()) {
        // Already shut down (a second close request while the first was ending).
        return;
    }
    // Saved here, where a failure can still be reported; a failure leaves the session
    // open so that the next close repeats the whole sequence.
    m_merges.tellAtExit(m_session.close(NowText()));
    // If the session's close throws, none of this runs: notices, icon and form stay as they were.
    m_reminders.withdrawAll();
    m_backend.hideTrayIcon();
    m_form.hide();
}

void TrayProgram::trayPressed(TrayPress press) {
    m_controller.pressed(press);
}

void TrayProgram::hostMenuChosen(MenuItem& item) {
    m_controller.hostChose(item);
}

void TrayProgram::noticeCountChosen(int id) {
    m_reminders.countChosen(id);
}

void TrayProgram::noticeClicked(int id) {
    m_reminders.clicked(id);
}

void TrayProgram::noticeNotShown(int id) {
    // The tooltip takes its line when the handler returns.
    m_merges.notShown(id);
}

void TrayProgram::dialogButtonPressed(DialogButton button) {
    m_form.buttonPressed(button);
}

int RunTrayProgram(Backend& backend) {
    Application app(backend);
    app.setTitle(Tr(ApplicationTitle));
    {
        // The inner block ends the program before the application, whose hooks its destructor
        // still has to reset.
        TrayProgram program(app, CurrentAppFiles());
        program.start();
        app.run();
    }
    return app.exitCode();
}
