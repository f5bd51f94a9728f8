/*
 * Copies the Windows local time field by field; SYSTEMTIME already counts months from 1, so
 * nothing is offset.
 */
#include <windows.h>

#include "base/clock.h"

LocalTime SystemClock::now() const {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    LocalTime t;
    t.year = local.wYear;
    t.month = local.wMonth;
    t.day = local.wDay;
    t.hour = local.wHour;
    t.minute = local.wMinute;
    t.second = local.wSecond;
    t.millisecond = local.wMilliseconds;
    return t;
}
