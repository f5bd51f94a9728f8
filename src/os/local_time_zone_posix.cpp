/*
 * Gets the zone's offset from the C library, which counts in whole seconds since 1970.
 */
#include <ctime>
#include <limits>

#include "base/date_time.h"
#include "os/local_time_zone.h"

std::optional<std::int64_t> UtcOffsetAt(std::int64_t instant) {
    const std::int64_t sinceEpoch = instant - UnixEpochMSecs;
    // Whole seconds, rounded down, also before 1970.
    const std::int64_t seconds =
        sinceEpoch >= 0 ? sinceEpoch / 1000 : -((-sinceEpoch + 999) / 1000);
    // A narrower time_t would wrap in the cast below.
    if (seconds < std::numeric_limits<std::time_t>::min() ||
        seconds > std::numeric_limits<std::time_t>::max()) {
        return std::nullopt;
    }
    const auto at = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&at, &local) == nullptr) {
        return std::nullopt;
    }
    // Seconds east of UTC, daylight saving included: 3600 becomes 3600000.
    return std::int64_t{local.tm_gmtoff} * 1000;
}
