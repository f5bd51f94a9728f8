#include "os/wall_clock_delay.h"

#include "os/local_time_zone.h"

std::int64_t WallClockDelay(std::int64_t now, std::int64_t wakeAt) {
    if (wakeAt <= now) {
        return 0;
    }
    const std::optional<LocalInstants> from = InstantsOfLocal(now);
    const std::optional<LocalInstants> to = InstantsOfLocal(wakeAt);
    if (!from || !to) {
        // Outside what the system can convert: the plain wall-clock difference.
        return wakeAt - now;
    }
    // `now` was read off the clock a moment ago; in a repeated hour it cannot say which
    // pass it was. Taken as the later one, a wait may end early by the change, and the
    // look then waits again, but never ends late. The wake is the first time the clock
    // reads `wakeAt` (or jumps past it) from then on.
    const std::int64_t start = from->last;
    const std::int64_t end = to->first >= start ? to->first : to->last;
    return end > start ? end - start : 0;
}
