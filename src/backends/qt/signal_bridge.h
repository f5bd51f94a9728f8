#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// Brings SIGTERM, SIGINT and SIGHUP into the event loop. The handler only writes the
// signal's number to a pipe; the loop reads it and calls `onSignal` there, where any
// work is safe. One bridge per process.
class SignalBridge {
public:
    explicit SignalBridge(std::function<void(int)> onSignal);
    ~SignalBridge();
    SignalBridge(const SignalBridge&) = delete;
    SignalBridge& operator=(const SignalBridge&) = delete;

private:
    void drain();

    std::function<void(int)> m_onSignal;
    int m_readFd = -1;
    int m_writeFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
