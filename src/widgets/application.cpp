/*
 * Runs the program's handlers under a guard that turns exceptions into error boxes, and holds a
 * close request back until the outermost handler has returned. A depth counter tells whether a
 * handler is running; a request that comes meanwhile is only noted, and the guard carries it out
 * when the depth is back at zero. The end of the session is the exception: it closes at once,
 * whatever is running.
 */
#include "widgets/application.h"

#include <cstdio>
#include <stdexcept>

#include "widgets/backend.h"
#include "widgets/forms.h"

TApplication* Application = nullptr;

TApplication::TApplication(Backend& backend) : m_backend(backend) {
    Application = this;
}

TApplication::~TApplication() {
    // Clears the global only if it still points here, so an application object made later stays
    // reachable.
    if (Application == this) {
        Application = nullptr;
    }
}

void TApplication::Run() {
    // Terminate may already have been called during the start-up; the loop must then not be
    // entered at all.
    if (!m_terminated) {
        m_backend.run();
    }
}

void TApplication::Terminate() {
    m_terminated = true;
    m_backend.quit();
}

void TApplication::ProcessMessages() {
    m_backend.processMessages();
}

void TApplication::HandleException(const std::exception& e) {
    MessageBoxRequest request;
    request.kind = MessageBoxRequest::Kind::Error;
    request.text = e.what();
    request.caption = m_title;
    request.type = TMsgDlgType::mtError;
    showMessageBox(request);
}

TModalResult TApplication::showMessageBox(const MessageBoxRequest& request) {
    // A box now would hold up the very handler the close is waiting for. Error texts go to
    // standard error instead, and callers see the same answer as from a cancelled box.
    if (m_closePending) {
        if (request.kind == MessageBoxRequest::Kind::Error) {
            std::fprintf(stderr, "plaudex: %s\n", request.text.c_str());
        }
        return mrCancel;
    }
    return m_backend.showMessageBox(request);
}

// The inner try catches what the handler throws, the outer one what showing the error throws.
void TApplication::invokeGuarded(const std::function<void()>& handler) noexcept {
    ++m_depth;
    try {
        try {
            handler();
        } catch (const std::exception& e) {
            HandleException(e);
        } catch (...) {
            HandleException(std::runtime_error("unknown error"));
        }
    } catch (...) {
        // Even the error box failed; the program must still go on.
        std::fputs("plaudex: an error could not be reported\n", stderr);
    }
    --m_depth;
    if (m_depth == 0 && m_closePending) {
        // Cleared before closing, so boxes raised by the close are shown again and the guard
        // inside closeNow does not start the same close once more.
        m_closePending = false;
        closeNow(m_pendingSource);
    }
    if (m_depth == 0) {
        if (OnHandlersDone) {
            try {
                OnHandlersDone();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "plaudex: %s\n", e.what());
            }
        }
        m_backend.handlersDone();
    }
}

void TApplication::RequestClose(CloseSource source) {
    if (m_terminated) {
        return;
    }
    if (m_depth > 0) {
        // A system request outranks the user's: its failure policy is the stricter one.
        if (!m_closePending || source == CloseSource::System) {
            m_pendingSource = source;
        }
        // Open boxes are cancelled only for the first request; while it is pending, showMessageBox
        // opens no new ones.
        if (!m_closePending) {
            m_closePending = true;
            m_backend.cancelModal();
        }
        return;
    }
    closeNow(source);
}

void TApplication::closeNow(CloseSource source) {
    invokeGuarded([this, source] {
        TForm* form = m_mainForm;
        if (!form) {
            Terminate();
            return;
        }
        // A failed save on the user's request simply reaches the guard, which shows it, and the
        // program runs on.
        if (source == CloseSource::User) {
            form->Close();
            return;
        }
        try {
            form->Close();
            m_closeFailure.clear();
        } catch (const std::exception& e) {
            m_closeFailure = e.what();
            std::fprintf(stderr, "plaudex: cannot end cleanly: %s\n", e.what());
            // The first failed system close is rethrown and shown, and the program stays; the
            // second ends it with exit code 1.
            if (++m_failedSystemCloses >= 2) {
                std::fputs("plaudex: ending without saving\n", stderr);
                m_exitCode = 1;
                Terminate();
                return;
            }
            throw;
        }
    });
}

void TApplication::EndSession() {
    if (m_terminated) {
        return;
    }
    // Dropped so that a handler still running does not start a second close when it returns.
    m_closePending = false;
    m_backend.cancelModal();
    // With the depth raised, a guarded handler run inside Close does not count as the outermost
    // one.
    ++m_depth;
    try {
        if (m_mainForm) {
            m_mainForm->Close();
        }
        m_closeFailure.clear();
    } catch (const std::exception& e) {
        m_closeFailure = e.what();
        std::fprintf(stderr, "plaudex: the session ends without saving: %s\n", e.what());
        m_exitCode = 1;
    } catch (...) {
        m_closeFailure = "unknown error";
        std::fputs("plaudex: the session ends without saving\n", stderr);
        m_exitCode = 1;
    }
    --m_depth;
    // A close query that kept the form (none of ours does) must not keep a process
    // whose session is gone.
    if (!m_terminated) {
        Terminate();
    }
}

void TApplication::MessageBox(const std::string& text) {
    MessageBoxRequest request;
    request.kind = MessageBoxRequest::Kind::Simple;
    request.text = text;
    request.caption = m_title;
    showMessageBox(request);
}

TModalResult MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                        int /*helpContext*/) {
    MessageBoxRequest request;
    request.kind = MessageBoxRequest::Kind::Dialog;
    request.text = text;
    request.caption = Application->title();
    request.type = type;
    request.buttons = buttons;
    // Yes goes before OK: Yes and No give Yes, OK and Cancel give OK. Without either, No is passed
    // on untested.
    request.defaultButton = (buttons & mbYes) ? mbYes : (buttons & mbOK) ? mbOK : mbNo;
    return Application->showMessageBox(request);
}
