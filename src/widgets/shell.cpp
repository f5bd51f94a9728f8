/*
 * Forwards tray-icon, cursor, foreground-window and open-document calls to the backend of the
 * global Application, which must exist before the first call.
 */
#include "widgets/shell.h"

#include "widgets/application.h"
#include "widgets/backend.h"

bool Shell_NotifyIcon(std::uint32_t message, const NOTIFYICONDATA& data) {
    switch (message) {
        case NIM_ADD:
            Application->backend().addTrayIcon(data);
            return true;
        case NIM_DELETE:
            Application->backend().removeTrayIcon(data);
            return true;
        // Only adding and removing are handled; any other message leaves the backend alone and
        // returns false.
        default:
            return false;
    }
}

TPoint GetCursorPos() {
    return Application->backend().cursorPos();
}

void SetForegroundWindow(TForm& form) {
    Application->backend().setForegroundWindow(form);
}

void ShellExecuteOpen(TForm* /*owner*/, const std::string& path) {
    Application->backend().openDocument(path);
}
