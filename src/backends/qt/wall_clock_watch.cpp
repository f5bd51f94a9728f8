#include "backends/qt/wall_clock_watch.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>

WallClockWatch::WallClockWatch(std::function<void()> changed) : m_changed(std::move(changed)) {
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

bool WallClockWatch::arm() {
    // Far ahead, so that it never expires: only the cancel is of interest.
    itimerspec far{};
    far.it_value.tv_sec = static_cast<time_t>(INT32_MAX);
    return timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) == 0;
}

void WallClockWatch::readable() {
    std::uint64_t expirations = 0;
    const ssize_t n = read(m_fd, &expirations, sizeof expirations);
    if (n < 0 && errno == EAGAIN) {
        return;
    }
    // ECANCELED: the clock was set. Armed again before telling, so that a second change
    // while the program plans is heard too.
    arm();
    if (m_changed) {
        m_changed();
    }
}
