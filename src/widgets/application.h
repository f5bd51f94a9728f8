#pragma once

#include <exception>
#include <functional>
#include <string>

class Backend;
class TForm;

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
using TMsgDlgButtons = unsigned;

enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// What a message box shows. The caption is always the application title.
struct MessageBoxRequest {
    enum class Kind {
        Simple,  // the plain box with OK
        Dialog,  // a message dialog with the given type and buttons
        Error,   // the default error box of an exception
    };
    Kind kind = Kind::Simple;
    std::string text;
    std::string caption;
    TMsgDlgType type = TMsgDlgType::mtCustom;
    TMsgDlgButtons buttons = mbOK;
    TMsgDlgBtn defaultButton = mbOK;
};

// The application object: title, message loop, message boxes and the one place where
// a failed command is reported.
class TApplication {
public:
    explicit TApplication(Backend& backend);
    ~TApplication();

    Backend& backend() { return m_backend; }

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); }
    TForm* mainForm() const { return m_mainForm; }
    void setMainForm(TForm* form) { m_mainForm = form; }
    bool showMainForm() const { return m_showMainForm; }
    void setShowMainForm(bool v) { m_showMainForm = v; }

    // Runs the message loop until Terminate.
    void Run();
    void Terminate();
    bool terminated() const { return m_terminated; }
    void ProcessMessages();
    // What the process returns when the loop has ended: 0 unless a close had to give up.
    int exitCode() const { return m_exitCode; }

    // Who asks the program to end from outside a command: the user closing the window
    // (handled like Exit), or the system (a signal, the end of the session).
    enum class CloseSource { User, System };
    // Closes the main form, as Exit does. A request that arrives while a handler runs
    // (inside a menu, a box or the messages processed before a popup) must not pull
    // the settings away under it: it closes the open menu or box and is taken once,
    // right after that handler returns. A system close that cannot save reports why
    // on standard error and in the error box; a second one that fails too ends the
    // program with exit code 1, since nobody may be left to free the disk.
    void RequestClose(CloseSource source);
    // The system's session ends as soon as this returns: runs the close at once, even
    // inside a handler's menu or box (those are cancelled first), and without a box, for
    // nobody is left to answer it. A failed save is reported on standard error and the
    // application ends with exit code 1.
    void EndSession();
    // Why the last system close could not save; empty once a close has saved.
    const std::string& closeFailure() const { return m_closeFailure; }

    // A save reached the disk: a system close that fails later is a first failure
    // again, not the second of a pair.
    void noteSaveSucceeded() { m_failedSystemCloses = 0; }

    // The default error box: the exception's message, captioned with the title.
    void HandleException(const std::exception& e);
    // Every entry from the desktop into the program goes through here, so that a
    // failed command is reported and never ends the program.
    void invokeGuarded(const std::function<void()>& handler) noexcept;
    // True while a guarded handler runs (nested loops of menus and boxes included).
    bool handling() const { return m_depth > 0; }
    // True while a close request waits for the running handler to return. A menu or a
    // box about to open then answers "cancelled" at once instead of waiting for the
    // user, since nobody may be there to answer (a logout, systemctl stop).
    bool closePending() const { return m_closePending; }

    // Shows a message box through the backend, or answers Cancel at once while a close
    // is pending (an error's text then goes to standard error only).
    TModalResult showMessageBox(const MessageBoxRequest& request);

    // The simple message box (text with an OK button), captioned with the title.
    void MessageBox(const std::string& text);

    // Run before every command a person gives (a menu item chosen, a button pressed),
    // on every backend, so the program can look at its files once before acting.
    std::function<void()> OnBeforeCommand;
    void BeforeCommand() {
        if (OnBeforeCommand) {
            OnBeforeCommand();
        }
    }
    // Run once every handler has returned (the program is back at its loop), whatever
    // door the event came through: what shows outside the menus catches up here.
    std::function<void()> OnHandlersDone;

private:
    Backend& m_backend;
    std::string m_title;
    TForm* m_mainForm = nullptr;
    bool m_showMainForm = true;
    bool m_terminated = false;
    int m_exitCode = 0;
    int m_depth = 0;
    // A close request waiting for the running handler to return, and from whom.
    bool m_closePending = false;
    CloseSource m_pendingSource = CloseSource::User;
    int m_failedSystemCloses = 0;
    std::string m_closeFailure;

    void closeNow(CloseSource source);
};

// The one application object of the process, set while a TApplication exists.
extern TApplication* Application;

// A modal message dialog captioned with the application title; the first of
// Yes, OK is the default button, Escape or closing it answers Cancel (or No when
// there is no Cancel).
TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                        int helpContext);
