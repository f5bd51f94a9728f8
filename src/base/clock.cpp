#include "base/clock.h"

#include "base/date_time.h"

void FixedClock::advance(std::int64_t milliseconds) {
    // Through the millisecond scale, so that every calendar carry is the date code's.
    m_time = MSecsToLocalTime(LocalTimeToMSecs(m_time) + milliseconds);
}

namespace {

const SystemClock g_systemClock;
const Clock* g_installedClock = nullptr;

}  // namespace

const Clock& currentClock() {
    return g_installedClock != nullptr ? *g_installedClock : g_systemClock;
}

void installClock(const Clock* clock) {
    g_installedClock = clock;
}
