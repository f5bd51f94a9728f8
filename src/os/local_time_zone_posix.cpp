#include <ctime>

#include "base/date_time.h"
#include "os/wall_clock_delay.h"

namespace {

// The real instant (seconds since the epoch) of a local wall-clock time. A time that the
// change to summer time skips is read as it was meant before the change, which lands
// just after the jump; of a time that the change back repeats, the first.
std::time_t instantOf(std::int64_t wallClock) {
    const LocalTime local = MSecsToLocalTime(wallClock);
    std::tm fields{};
    fields.tm_year = local.year - 1900;
    fields.tm_mon = local.month - 1;
    fields.tm_mday = local.day;
    fields.tm_hour = local.hour;
    fields.tm_min = local.minute;
    fields.tm_sec = local.second;
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

}  // namespace

std::int64_t WallClockDelay(std::int64_t now, std::int64_t wakeAt) {
    if (wakeAt <= now) {
        return 0;
    }
    const std::time_t from = instantOf(now);
    const std::time_t to = instantOf(wakeAt);
    if (from == static_cast<std::time_t>(-1) || to == static_cast<std::time_t>(-1)) {
        // Outside what the system can convert: the plain wall-clock difference.
        return wakeAt - now;
    }
    const std::int64_t subSecond = (wakeAt % 1000) - (now % 1000);
    const std::int64_t delay = static_cast<std::int64_t>(to - from) * 1000 + subSecond;
    return delay > 0 ? delay : 0;
}
