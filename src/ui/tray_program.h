#pragma once

#include <memory>

#include "os/app_files.h"
#include "service/counter.h"
#include "service/session.h"
#include "ui/registration_form.h"
#include "ui/tray_controller.h"

class Backend;

// Where requests of other processes enter: open from before the tray program exists (a
// request during the start-up waits for it), handed to the controller once it does.
class RequestDoor {
public:
    void take(const ChannelRequest& request, TrayController::RequestAnswer answer);
    void open(TrayController* controller) { m_controller = controller; }

private:
    void passWhenOpen(const ChannelRequest& request, TrayController::RequestAnswer answer,
                      int looksLeft);
    TrayController* m_controller = nullptr;
};

// The composition root of the running program: one session of the user's files, the
// counter on it, the registration form (the program's one window) and the controller
// that ties the tray to them. Made once per run; nothing of it is global.
class TrayProgram {
public:
    TrayProgram(AppFiles files, RequestDoor& door);
    // The start-up, guarded like any handler (so that a close request that comes while it
    // shows a box waits for it); then requests of other processes come in.
    void start();
    ~TrayProgram();
    TrayProgram(const TrayProgram&) = delete;
    TrayProgram& operator=(const TrayProgram&) = delete;

    Session& session() { return m_session; }
    const Session& session() const { return m_session; }
    RegistrationForm& form() { return m_form; }
    const RegistrationForm& form() const { return m_form; }
    TrayController& controller() { return m_controller; }
    TrayMenus& menus() { return m_controller.menus(); }

private:
    Session m_session;
    Counter m_counter{m_session};
    RegistrationForm m_form;
    TrayController m_controller{m_session, m_counter, m_form};
    RequestDoor& m_door;
};

// Runs the tray program on `backend` until it ends: the application object, the program
// built at its start, the loop. Returns the process's exit code (1 when a system close
// had to give up saving).
int RunTrayProgram(Backend& backend, RequestDoor& door);
