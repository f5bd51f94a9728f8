#include "backends/qt/wall_clock_watch.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>

WallClockWatch::WallClockWatch(std::function<void()> changed, std::chrono::milliseconds ahead)
    : m_changed(std::move(changed)), m_ahead(ahead) {
    m_fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0 || !arm()) {
        std::fprintf(stderr,
                     "plaudex: cannot watch the wall clock; reminders may come late "
                     "after the clock is set\n");
        if (m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
        }
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readable(); });
}

WallClockWatch::~WallClockWatch() {
    m_notifier.reset();
    if (m_fd >= 0) {
        close(m_fd);
    }
}

bool WallClockWatch::watching() const {
    itimerspec pending{};
    return m_fd >= 0 && timerfd_gettime(m_fd, &pending) == 0 &&
           (pending.it_value.tv_sec != 0 || pending.it_value.tv_nsec != 0);
}

bool WallClockWatch::arm() {
    // The cancel on a change needs an absolute time, taken from the clock the timer
    // runs on (64 bits of seconds here, whatever year it says).
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        return false;
    }
    const auto ahead = std::chrono::duration_cast<std::chrono::nanoseconds>(m_ahead).count();
    const std::int64_t nanoseconds = now.tv_nsec + ahead % 1'000'000'000;
    itimerspec at{};
    at.it_value.tv_sec = now.tv_sec + static_cast<time_t>(ahead / 1'000'000'000) +
                         static_cast<time_t>(nanoseconds / 1'000'000'000);
    at.it_value.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
    return timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &at, nullptr) == 0;
}

void WallClockWatch::readable() {
    std::uint64_t expirations = 0;
    const ssize_t n = read(m_fd, &expirations, sizeof expirations);
    if (n < 0 && errno == EAGAIN) {
        return;
    }
    const bool clockSet = n < 0 && errno == ECANCELED;
    // Armed again before telling, so that a second change while the program plans is
    // heard too.
    if (!arm()) {
        std::fprintf(stderr, "plaudex: cannot watch the wall clock any longer\n");
        m_notifier->setEnabled(false);
    }
    // Only a change of the clock (or a wake from sleep) re-plans; the timer's own
    // expiry says nothing new.
    if (clockSet && m_changed) {
        m_changed();
    }
}
