#pragma once

#include <exception>
#include <functional>
#include <string>

#include "widgets/message_boxes.h"

class Backend;

// One run of the program on a backend: its title, the message loop, the message boxes,
// the one place where a failed command is reported, and how the program ends. Made once
// per run and handed to whoever needs it; the backend it runs on knows it from its start.
class Application {
public:
    explicit Application(Backend& backend);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    Backend& backend() { return m_backend; }

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }

    // Runs the message loop until terminate.
    void run();
    void terminate();
    bool terminated() const { return m_terminated; }
    void processMessages();
    // What the process returns when the loop has ended: 0 unless a close had to give up.
    int exitCode() const { return m_exitCode; }

    // What ending the program takes: the program's last save, which may throw (its
    // failure is then reported and the program goes on). Unset, ending only ends the loop.
    std::function<void()> onClose;
    // Ends the program now, as Exit does: onClose, then the loop ends. What onClose
    // throws passes on and the program stays.
    void close();

    // Who asks the program to end from outside a command: the user closing the window
    // (handled like Exit), or the system (a signal, the end of the session).
    enum class CloseSource { User, System };
    // A request that arrives while a handler runs (inside a menu, a box or the messages
    // processed before a popup) must not pull the settings away under it: it closes the
    // open menu or box and is taken once, right after that handler returns. A system close
    // that cannot save reports why on standard error and in the error box; a second one
    // that fails too ends the program with exit code 1, since nobody may be left to free
    // the disk.
    void requestClose(CloseSource source);
    // The system's session ends as soon as this returns: runs the close at once, even
    // inside a handler's menu or box (those are cancelled first), and without a box, for
    // nobody is left to answer it. A failed save is reported on standard error and the
    // program ends with exit code 1.
    void endSession();
    // Why the last system close could not save; empty once a close has saved.
    const std::string& closeFailure() const { return m_closeFailure; }
    // A save reached the disk: a system close that fails later is a first failure again,
    // not the second of a pair.
    void noteSaveSucceeded() { m_failedSystemCloses = 0; }

    // The error box: the exception's message, captioned with the title.
    void handleException(const std::exception& e);
    // Every entry from the desktop into the program goes through here, so that a failed
    // command is reported and never ends the program.
    void guarded(const std::function<void()>& handler) noexcept;
    // True while a guarded handler runs (nested loops of menus and boxes included).
    bool handling() const { return m_depth > 0; }
    // True while a close request waits for the running handler to return. A menu or a
    // box about to open then answers "cancelled" at once instead of waiting for the user,
    // since nobody may be there to answer (a logout, systemctl stop).
    bool closePending() const { return m_closePending; }

    // Shows a box through the backend, or answers Cancel at once while a close is
    // pending (an error's text then goes to standard error only).
    BoxAnswer showMessageBox(const MessageBoxRequest& request);
    // A message with OK, and a question with `buttons`, captioned with the title.
    void tell(const std::string& text);
    BoxAnswer ask(const std::string& text, BoxButtons buttons);
    // Whether a box of ours is on screen, and who hears when one goes.
    bool boxOpen() const { return m_boxesOpen > 0; }
    std::function<void()> onBoxClosed;

    // Run before every command a person gives (a menu item chosen, a button pressed), on
    // every backend, so the program can look at its files once before acting.
    std::function<void()> onBeforeCommand;
    void beforeCommand() {
        if (onBeforeCommand) {
            onBeforeCommand();
        }
    }
    // Run once every handler has returned (the program is back at its loop), whatever
    // door the event came through: what shows outside the menus catches up here.
    std::function<void()> onHandlersDone;
    // Run right after a count changed the state, whichever door it came through, before
    // anything it shows (the goal question, an error box): what shows outside the menus
    // (the reminder of the action just counted) catches up then, not only once the
    // handler returns.
    std::function<void()> onChanged;
    void changed() {
        if (onChanged) {
            onChanged();
        }
    }

private:
    void closeNow(CloseSource source);

    Backend& m_backend;
    std::string m_title;
    bool m_terminated = false;
    int m_exitCode = 0;
    int m_depth = 0;
    int m_boxesOpen = 0;
    // A close request waiting for the running handler to return, and from whom.
    bool m_closePending = false;
    CloseSource m_pendingSource = CloseSource::User;
    int m_failedSystemCloses = 0;
    std::string m_closeFailure;
};
