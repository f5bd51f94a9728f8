#include <windows.h>

#include "base/date_time.h"
#include "os/wall_clock_delay.h"

namespace {

// The real instant (100 ns units since 1601) of a local wall-clock time, by the time
// zone's rules for that date. False when Windows cannot convert it.
bool instantOf(std::int64_t wallClock, ULONGLONG& instant) {
    const LocalTime local = MSecsToLocalTime(wallClock);
    SYSTEMTIME localFields{};
    localFields.wYear = static_cast<WORD>(local.year);
    localFields.wMonth = static_cast<WORD>(local.month);
    localFields.wDay = static_cast<WORD>(local.day);
    localFields.wHour = static_cast<WORD>(local.hour);
    localFields.wMinute = static_cast<WORD>(local.minute);
    localFields.wSecond = static_cast<WORD>(local.second);
    SYSTEMTIME universal{};
    FILETIME file{};
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &localFields, &universal) ||
        !SystemTimeToFileTime(&universal, &file)) {
        return false;
    }
    instant = (ULONGLONG{file.dwHighDateTime} << 32) | file.dwLowDateTime;
    return true;
}

}  // namespace

std::int64_t WallClockDelay(std::int64_t now, std::int64_t wakeAt) {
    if (wakeAt <= now) {
        return 0;
    }
    ULONGLONG from = 0;
    ULONGLONG to = 0;
    if (!instantOf(now, from) || !instantOf(wakeAt, to)) {
        return wakeAt - now;
    }
    const std::int64_t subSecond = (wakeAt % 1000) - (now % 1000);
    const std::int64_t delay =
        (static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from)) / 10'000 + subSecond;
    return delay > 0 ? delay : 0;
}
