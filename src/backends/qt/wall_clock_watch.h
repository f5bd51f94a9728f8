#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QSocketNotifier;

// Hears when the wall clock is set or the machine wakes from sleep: a CLOCK_REALTIME
// timerfd with TFD_TIMER_CANCEL_ON_SET, which the kernel cancels on either. It sleeps in
// the loop's poll and costs no wakeup while the clock runs on.
class WallClockWatch {
public:
    // The timer is armed `ahead` of the clock's time, never at a fixed date: a clock past
    // that date (2038, for one in 32 bits) would expire it at once, over and over. When
    // it does expire, which is no change of the clock, it is armed again and nobody told.
    static constexpr std::chrono::seconds FarAhead{std::chrono::hours(24 * 365)};

    explicit WallClockWatch(std::function<void()> changed,
                            std::chrono::milliseconds ahead = FarAhead);
    ~WallClockWatch();
    WallClockWatch(const WallClockWatch&) = delete;
    WallClockWatch& operator=(const WallClockWatch&) = delete;

    // Whether a change of the clock would be heard now: false when the system offers no
    // such timer, or it could not be armed again.
    bool watching() const;

private:
    bool arm();
    void readable();

    std::function<void()> m_changed;
    std::chrono::milliseconds m_ahead;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
