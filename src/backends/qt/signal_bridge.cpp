/*
 * Turns a signal into a call from the event loop by way of a pipe. The handler writes the signal's
 * number as one byte, the notifier on the read end wakes the loop, and drain passes each byte to
 * m_onSignal. The handler can reach only globals, so the write end is kept in g_writeFd as well as
 * in the object.
 */
#include "backends/qt/signal_bridge.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler's only state: the pipe's write end.
volatile std::sig_atomic_t g_writeFd = -1;

extern "C" void onSignal(int signalNumber) {
    // The signal may land between a failed call and its check of errno, which the write could
    // overwrite.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a close request; a lost byte changes nothing.
    [[maybe_unused]] ssize_t written = ::write(g_writeFd, &byte, 1);
    errno = savedErrno;
}

}  // namespace

SignalBridge::SignalBridge(std::function<void(int)> onSignalInLoop)
    : m_onSignal(std::move(onSignalInLoop)) {
    int fds[2];
    // Non-blocking at both ends: the handler must not hang on a full pipe, and drain's loop ends
    // when a read finds the pipe empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "plaudex: no pipe for signals (%s); they will end the program\n",
                     std::strerror(errno));
        return;
    }
    m_readFd = fds[0];
    m_writeFd = fds[1];
    // Set before the handlers are installed, so the first signal already finds the pipe.
    g_writeFd = m_writeFd;

    m_notifier = std::make_unique<QSocketNotifier>(m_readFd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { drain(); });

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kSignals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            std::fprintf(stderr, "plaudex: cannot catch signal %d (%s)\n", signalNumber,
                         std::strerror(errno));
        }
    }
}

SignalBridge::~SignalBridge() {
    // Without a pipe no handler was installed, so there is nothing to undo.
    if (m_writeFd < 0) {
        return;
    }
    // Back to the defaults before the pipe goes, so a late signal ends the process
    // instead of writing to a closed descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
    g_writeFd = -1;
    m_notifier.reset();
    ::close(m_readFd);
    ::close(m_writeFd);
}

void SignalBridge::drain() {
    unsigned char buffer[16];
    for (;;) {
        const ssize_t count = ::read(m_readFd, buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        for (ssize_t i = 0; i < count; ++i) {
            m_onSignal(buffer[i]);
        }
    }
}
