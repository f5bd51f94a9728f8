/*
 * Passes desktop events from a backend to the program, each through the application's guard, so an
 * exception in a handler is reported there and does not reach the backend's loop.
 */
#include "widgets/backend.h"

#include "widgets/application.h"

void Backend::deliver(const std::function<void(DesktopEvents&)>& event) {
    // Without an application or a listener the event is dropped, not kept for later.
    if (m_application && m_events) {
        DesktopEvents* events = m_events;
        m_application->guarded([&] { event(*events); });
    }
}

void Backend::trayPressed(TrayPress press) {
    deliver([press](DesktopEvents& events) { events.trayPressed(press); });
}

void Backend::hostMenuChosen(MenuItem& item) {
    // Capturing by reference is enough, since the guard runs the handler before it returns.
    deliver([&item](DesktopEvents& events) { events.hostMenuChosen(item); });
}

void Backend::noticeCountChosen(int id) {
    deliver([id](DesktopEvents& events) { events.noticeCountChosen(id); });
}

void Backend::noticeClicked(int id) {
    deliver([id](DesktopEvents& events) { events.noticeClicked(id); });
}

void Backend::noticeNotShown(int id) {
    deliver([id](DesktopEvents& events) { events.noticeNotShown(id); });
}

void Backend::dialogButtonPressed(DialogButton button) {
    deliver([button](DesktopEvents& events) { events.dialogButtonPressed(button); });
}
