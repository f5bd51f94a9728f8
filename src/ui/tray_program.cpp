#include "ui/tray_program.h"

#include <utility>

#include "widgets/application.h"
#include "widgets/backend.h"

namespace {

// How long a request waits for the program to be made: 100 looks 50 ms apart.
constexpr int BusyLooks = 100;
constexpr int BusyLookMilliseconds = 50;

}  // namespace

void RequestDoor::take(const ChannelRequest& request, TrayController::RequestAnswer answer) {
    passWhenOpen(request, std::move(answer), BusyLooks);
}

void RequestDoor::passWhenOpen(const ChannelRequest& request, TrayController::RequestAnswer answer,
                               int looksLeft) {
    if (m_controller) {
        m_controller->takeRequest(request, std::move(answer));
        return;
    }
    // The program is still being made (its start-up may show a box): the request waits
    // for it as it would wait for any other command.
    if (looksLeft <= 0 || !Application) {
        answer({ExitFailed, "", "plaudex: busy\n"});
        return;
    }
    Application->backend().callLater(BusyLookMilliseconds,
                                     [this, request, answer = std::move(answer), looksLeft] {
                                         passWhenOpen(request, answer, looksLeft - 1);
                                     });
}

TrayProgram::TrayProgram(AppFiles files, RequestDoor& door)
    : m_session(std::move(files)), m_door(door) {
    if (!Application->mainForm()) {
        Application->setMainForm(&m_form);
    }
    Application->backend().formCreated(m_form);
}

void TrayProgram::start() {
    Application->invokeGuarded([this] { m_controller.start(); });
    m_door.open(&m_controller);
}

TrayProgram::~TrayProgram() {
    m_door.open(nullptr);
    if (Application && Application->mainForm() == &m_form) {
        Application->setMainForm(nullptr);
    }
}

int RunTrayProgram(Backend& backend, RequestDoor& door) {
    TApplication application(backend);
    application.setTitle(Tr(ApplicationTitle));
    {
        TrayProgram program(CurrentAppFiles(), door);
        program.start();
        application.setShowMainForm(false);
        application.Run();
    }
    return application.exitCode();
}
