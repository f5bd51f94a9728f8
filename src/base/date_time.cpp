#include "base/date_time.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "base/language.h"

namespace {

// 30 December 1899, the zero of TDateTime, as a day number (1 January of year 1 is day 1).
constexpr std::int64_t kDateDelta = 693'594;
// 1 January 1970 as a day number, to reuse the well-known civil-date algorithms that
// count from the Unix epoch.
constexpr std::int64_t kUnixEpochDay = UnixEpochMSecs / MSecsPerDay;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146'097 + doe - 719'468;
}

struct CivilDate {
    std::int64_t year;
    int month;
    int day;
};

CivilDate civilFromDays(std::int64_t z) {
    z += 719'468;
    const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
    const std::int64_t doe = z - era * 146'097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {era * 400 + yoe + (m <= 2 ? 1 : 0), m, d};
}

bool isLeapYear(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(std::int64_t y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// The platform reports a time stamp outside its domain with the day number first and
// the milliseconds of the day second ("date.time"), which is how we fill it as well.
[[noreturn]] void throwInvalidTimeStamp(std::int64_t day, std::int64_t msecOfDay) {
    throw ConvertError(TrFormat("'%s' は正しいタイムスタンプではありません",
                                {std::to_string(day) + "." + std::to_string(msecOfDay)}));
}

[[noreturn]] void throwInvalidDateTimeText(const std::string& text) {
    throw ConvertError(TrFormat("'%s' は正しい日付と時刻ではありません", {text}));
}

std::string formatLocalTime(const LocalTime& t) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

// Splits a count into day number and milliseconds of the day, rejecting what the
// platform's time stamp check rejects (truncating division, as it does, so that the
// message shows the same figures).
void splitMSecs(std::int64_t msecs, std::int64_t& day, std::int64_t& msecOfDay) {
    day = msecs / MSecsPerDay;
    msecOfDay = msecs % MSecsPerDay;
    if (day < 1 || msecOfDay < 0) {
        throwInvalidTimeStamp(day, msecOfDay);
    }
}

// Reads 1..maxDigits decimal digits at `pos`.
bool readNumber(std::string_view s, std::size_t& pos, std::size_t maxDigits, int& out) {
    std::size_t n = 0;
    int v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && n < maxDigits) {
        v = v * 10 + (s[pos] - '0');
        ++pos;
        ++n;
    }
    if (n == 0 || (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')) {
        return false;
    }
    out = v;
    return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

}  // namespace

bool IsClockReading(const LocalTime& t) {
    return t.year >= 1 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
           t.day <= daysInMonth(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 &&
           t.minute <= 59 && t.second >= 0 && t.second <= 59 && t.millisecond >= 0 &&
           t.millisecond <= 999;
}

std::string NowText() {
    // Straight from the clock reading: the milliseconds are dropped, never rounded into
    // the seconds.
    return formatLocalTime(currentClock().now());
}

std::int64_t DateTimeToMSecs(TDateTime value) {
    // nearbyint rounds half to even in the default rounding mode, as the platform does.
    const double scaled = std::nearbyint(value * static_cast<double>(MSecsPerDay));
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9.0e18) {
        throw ConvertError(
            TrFormat("'%s' は正しいタイムスタンプではありません", {std::to_string(value)}));
    }
    const auto m = static_cast<std::int64_t>(scaled);
    std::int64_t d = 0;
    std::int64_t r = 0;
    if (m >= 0) {
        d = m / MSecsPerDay;
        r = m % MSecsPerDay;
    } else {
        // Before 1899-12-30 the fraction still counts forward from midnight.
        d = -(-m / MSecsPerDay);
        r = -m % MSecsPerDay;
    }
    const std::int64_t day = d + kDateDelta;
    if (day < 1) {
        throwInvalidTimeStamp(day, r);
    }
    return day * MSecsPerDay + r;
}

TDateTime MSecsToDateTime(std::int64_t msecs) {
    std::int64_t day = 0;
    std::int64_t r = 0;
    splitMSecs(msecs, day, r);
    const double whole = static_cast<double>(day - kDateDelta);
    const double frac = static_cast<double>(r) / static_cast<double>(MSecsPerDay);
    return day >= kDateDelta ? whole + frac : whole - frac;
}

std::int64_t LocalTimeToMSecs(const LocalTime& t) {
    if (!IsClockReading(t)) {
        throwInvalidDateTimeText(formatLocalTime(t));
    }
    const std::int64_t day = daysFromCivil(t.year, t.month, t.day) + kUnixEpochDay;
    return day * MSecsPerDay + std::int64_t{t.hour} * MSecsPerHour + t.minute * 60'000LL +
           t.second * 1000LL + t.millisecond;
}

LocalTime MSecsToLocalTime(std::int64_t msecs) {
    std::int64_t day = 0;
    std::int64_t r = 0;
    splitMSecs(msecs, day, r);
    const CivilDate date = civilFromDays(day - kUnixEpochDay);
    LocalTime t;
    t.year = static_cast<int>(date.year);
    t.month = date.month;
    t.day = date.day;
    t.hour = static_cast<int>(r / MSecsPerHour);
    t.minute = static_cast<int>(r / 60'000 % 60);
    t.second = static_cast<int>(r / 1000 % 60);
    t.millisecond = static_cast<int>(r % 1000);
    return t;
}

int ValidDayStartHour(int dayStartHour) {
    return dayStartHour >= 0 && dayStartHour <= 23 ? dayStartHour : 0;
}

std::int64_t DayNumberOf(std::int64_t msecs, int dayStartHour) {
    const std::int64_t shifted = msecs - ValidDayStartHour(dayStartHour) * MSecsPerHour;
    // Floor division: a moment before the scale's start must not round up into day 1.
    return shifted >= 0 ? shifted / MSecsPerDay : -((-shifted + MSecsPerDay - 1) / MSecsPerDay);
}

std::int64_t DayStartOf(std::int64_t day, int dayStartHour) {
    return day * MSecsPerDay + ValidDayStartHour(dayStartHour) * MSecsPerHour;
}

std::string MSecsToDateTimeText(std::int64_t msecs) {
    return formatLocalTime(MSecsToLocalTime(msecs));
}

std::int64_t DateTimeTextToMSecs(const std::string& text) {
    // Only our own stored form and its shorter spellings: a four-digit year, then one-
    // or two-digit fields; the time part is optional and its seconds too. Everything
    // else (blanks around the text, two-digit years, fractions) is refused rather than
    // guessed at.
    const std::string_view s = text;
    std::size_t pos = 0;
    LocalTime t;
    const bool dateOk = s.size() >= 4 && readNumber(s, pos, 4, t.year) && pos == 4 &&
                        expect(s, pos, '/') && readNumber(s, pos, 2, t.month) &&
                        expect(s, pos, '/') && readNumber(s, pos, 2, t.day);
    if (!dateOk) {
        throwInvalidDateTimeText(text);
    }
    if (pos < s.size()) {
        const bool timeOk =
            expect(s, pos, ' ') && readNumber(s, pos, 2, t.hour) && expect(s, pos, ':') &&
            readNumber(s, pos, 2, t.minute) &&
            (pos == s.size() || (expect(s, pos, ':') && readNumber(s, pos, 2, t.second)));
        if (!timeOk || pos != s.size()) {
            throwInvalidDateTimeText(text);
        }
    }
    if (!IsClockReading(t)) {
        throwInvalidDateTimeText(text);
    }
    return LocalTimeToMSecs(t);
}

std::optional<std::int64_t> StampToMSecs(const std::string& stamp) {
    if (stamp.empty()) {
        return std::nullopt;
    }
    try {
        return DateTimeTextToMSecs(stamp);
    } catch (const ConvertError&) {
        return std::nullopt;
    }
}
