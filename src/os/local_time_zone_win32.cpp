#include <windows.h>

#include "base/date_time.h"
#include "os/local_time_zone.h"

namespace {

LocalTime localTimeOf(const SYSTEMTIME& fields) {
    return LocalTime{fields.wYear,   fields.wMonth,  fields.wDay,         fields.wHour,
                     fields.wMinute, fields.wSecond, fields.wMilliseconds};
}

// 1601-01-01 00:00, where FILETIME counts from, on our scale.
std::int64_t fileTimeZero() {
    static const std::int64_t zero = LocalTimeToMSecs(LocalTime{1601, 1, 1, 0, 0, 0, 0});
    return zero;
}

}  // namespace

std::optional<std::int64_t> UtcOffsetAt(std::int64_t instant) {
    if (instant < fileTimeZero()) {
        return std::nullopt;
    }
    const auto ticks = static_cast<ULONGLONG>(instant - fileTimeZero()) * 10'000;
    FILETIME file{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(ticks >> 32)};
    SYSTEMTIME universal{};
    SYSTEMTIME local{};
    // The zone active now, so that one changed meanwhile is read afresh. (Not the
    // ...Ex call with a zone's yearly rules: Wine does not have it.)
    if (!FileTimeToSystemTime(&file, &universal) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
        return std::nullopt;
    }
    return LocalTimeToMSecs(localTimeOf(local)) - LocalTimeToMSecs(localTimeOf(universal));
}
