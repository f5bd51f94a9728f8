#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// Hears when the wall clock is set or the machine wakes from sleep: a CLOCK_REALTIME
// timerfd armed far ahead with TFD_TIMER_CANCEL_ON_SET, which the kernel cancels on
// either. It sleeps in the loop's poll and costs no wakeup while the clock runs on.
class WallClockWatch {
public:
    explicit WallClockWatch(std::function<void()> changed);
    ~WallClockWatch();
    WallClockWatch(const WallClockWatch&) = delete;
    WallClockWatch& operator=(const WallClockWatch&) = delete;

    // False when the system offers no such timer; then nothing is ever heard.
    bool watching() const { return m_fd >= 0; }

private:
    bool arm();
    void readable();

    std::function<void()> m_changed;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
