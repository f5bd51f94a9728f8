/*
 * Runs the message loop and decides when a close may happen. Each guarded handler raises a depth
 * count; a close request that arrives at depth above zero is stored, cancels what is open, and is
 * taken when the outermost handler returns. Boxes answer Cancel meanwhile, so that the handler can
 * unwind. Failures end in the error box, or on standard error where no box can be shown.
 */
#include "widgets/application.h"

#include <cstdio>
#include <stdexcept>

#include "widgets/backend.h"

Application::Application(Backend& backend) : m_backend(backend) {
    m_backend.attach(this);
}

Application::~Application() {
    m_backend.attach(nullptr);
}

void Application::run() {
    // A close stored during the start-up may have ended the program already; the loop is then not
    // entered.
    if (!m_terminated) {
        m_backend.run();
    }
}

void Application::terminate() {
    m_terminated = true;
    m_backend.quit();
}

void Application::processMessages() {
    m_backend.processMessages();
}

void Application::close() {
    // An exception from the hook skips terminate, which is what keeps the program running after a
    // failed save.
    if (onClose) {
        onClose();
    }
    terminate();
}

void Application::handleException(const std::exception& e) {
    MessageBoxRequest request;
    request.kind = MessageBoxRequest::Kind::Error;
    request.text = e.what();
    request.caption = m_title;
    showMessageBox(request);
}

BoxAnswer Application::showMessageBox(const MessageBoxRequest& request) {
    if (m_closePending) {
        if (request.kind == MessageBoxRequest::Kind::Error) {
            std::fprintf(stderr, "plaudex: %s\n", request.text.c_str());
        }
        return BoxAnswer::Cancel;
    }
    ++m_boxesOpen;
    BoxAnswer answer = BoxAnswer::Cancel;
    try {
        // The count is restored on an exception too, or boxOpen would stay true for good. It drops
        // before onBoxClosed, so the listener sees the box gone.
        answer = m_backend.showMessageBox(request);
    } catch (...) {
        --m_boxesOpen;
        throw;
    }
    --m_boxesOpen;
    if (onBoxClosed) {
        onBoxClosed();
    }
    return answer;
}

void Application::tell(const std::string& text) {
    MessageBoxRequest request;
    request.text = text;
    request.caption = m_title;
    showMessageBox(request);
}

BoxAnswer Application::ask(const std::string& text, BoxButtons buttons) {
    MessageBoxRequest request;
    request.kind = MessageBoxRequest::Kind::Question;
    request.text = text;
    request.caption = m_title;
    request.buttons = buttons;
    return showMessageBox(request);
}

void Application::guarded(const std::function<void()>& handler) noexcept {
    // The depth stays raised while the error box shows, so a close request arriving then waits as
    // well.
    ++m_depth;
    try {
        try {
            handler();
        } catch (const std::exception& e) {
            handleException(e);
        } catch (...) {
            handleException(std::runtime_error("unknown error"));
        }
    } catch (...) {
        // Even the error box failed; the program must still go on.
        std::fputs("plaudex: an error could not be reported\n", stderr);
    }
    --m_depth;
    if (m_depth == 0 && m_closePending) {
        // Cleared before the close starts, since a pending close would keep the error box of a
        // failed save from showing.
        m_closePending = false;
        closeNow(m_pendingSource);
    }
    if (m_depth == 0) {
        if (onHandlersDone) {
            // This hook runs at depth zero, outside the guard, so its exception is caught here and
            // written to standard error.
            try {
                onHandlersDone();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "plaudex: %s\n", e.what());
            }
        }
        m_backend.handlersDone();
    }
}

void Application::requestClose(CloseSource source) {
    if (m_terminated) {
        return;
    }
    if (m_depth > 0) {
        // A system request outranks the user's: its failure policy is the stricter one.
        if (!m_closePending || source == CloseSource::System) {
            m_pendingSource = source;
        }
        // Only the first request cancels what is open. A system request after a user's just
        // replaces the source; a user's after a system's changes nothing.
        if (!m_closePending) {
            m_closePending = true;
            m_backend.cancelModal();
        }
        return;
    }
    closeNow(source);
}

void Application::closeNow(CloseSource source) {
    guarded([this, source] {
        if (source == CloseSource::User) {
            close();
            return;
        }
        try {
            close();
            m_closeFailure.clear();
        } catch (const std::exception& e) {
            m_closeFailure = e.what();
            std::fprintf(stderr, "plaudex: cannot end cleanly: %s\n", e.what());
            // The first failure makes the count 1 and is rethrown to the guard's error box; a
            // second without a successful save between makes it 2 and ends the program.
            if (++m_failedSystemCloses >= 2) {
                std::fputs("plaudex: ending without saving\n", stderr);
                m_exitCode = 1;
                terminate();
                return;
            }
            throw;
        }
    });
}

void Application::endSession() {
    if (m_terminated) {
        return;
    }
    // The close runs right here, so a stored request must not start another when the interrupted
    // handler returns.
    m_closePending = false;
    m_backend.cancelModal();
    // Makes a close request that arrives during this save wait instead of starting a second close
    // inside it.
    ++m_depth;
    try {
        close();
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
    // A failed save must not keep a process whose session is gone.
    if (!m_terminated) {
        terminate();
    }
}
