#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/clock.h"

// Days since 1899-12-30 00:00 local time; the fraction is the time of day. For values
// below zero the fraction still counts forward from midnight.
using TDateTime = double;

// Raised for a date-time text or value outside what the conversions accept.
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::int64_t MSecsPerDay = 86'400'000;
inline constexpr std::int64_t MSecsPerHour = 3'600'000;
// 1970-01-01 00:00 on the millisecond scale below, where the system counts its time from.
inline constexpr std::int64_t UnixEpochMSecs = 719'163 * MSecsPerDay;

// The current local time as "yyyy/mm/dd hh:mm:ss" (19 characters, milliseconds dropped).
std::string NowText();

// Milliseconds on the day-number scale (1 January of year 1 is day 1).
// Throws ConvertError for a value before 1 January of year 1.
std::int64_t DateTimeToMSecs(TDateTime value);

// "yyyy/mm/dd hh:mm:ss" of a millisecond count; the time part is always written.
// Throws ConvertError for a count whose day number is below 1.
std::string MSecsToDateTimeText(std::int64_t msecs);

// Own helpers beside the named ones, all exact in integers.

// Parses "yyyy/mm/dd hh:mm:ss" (also without the time part, which then means
// midnight; one- or two-digit fields are accepted as the date conversions of the
// Windows program accepted them) straight to a millisecond count. Throws
// ConvertError naming the text when it is not a valid local date and time.
std::int64_t DateTimeTextToMSecs(const std::string& text);
// The instant a stamp says, or nothing for an empty one or one that cannot be read (a
// hand edit): such a stamp is evidence of nothing.
std::optional<std::int64_t> StampToMSecs(const std::string& stamp);

// The millisecond count of a clock reading.
std::int64_t LocalTimeToMSecs(const LocalTime& t);

// The clock reading of a millisecond count (inverse of LocalTimeToMSecs).
LocalTime MSecsToLocalTime(std::int64_t msecs);

// The person's day: it may start later than midnight (a night owl's count at 01:30
// belongs to the evening before). `dayStartHour` is the hour it starts at, 0 to 23; 0 is
// the calendar day, and anything outside 0 to 23 counts as 0. Both work on the local
// clock's scale, so a day is 24 hours of the clock however long daylight saving makes it.
//
// The number of the day `msecs` belongs to (1 January of year 1 is day 1).
std::int64_t DayNumberOf(std::int64_t msecs, int dayStartHour = 0);
// The moment day `day` starts: `dayStartHour` o'clock on its calendar date.
std::int64_t DayStartOf(std::int64_t day, int dayStartHour = 0);
// Whether a clock could show `t`: every field in its range, no 31 February, no second 60.
bool IsClockReading(const LocalTime& t);
// `dayStartHour` when it is an hour 0 to 23, else 0.
int ValidDayStartHour(int dayStartHour);

// The TDateTime value of a millisecond count, and back, as the platform's
// date-time number.
TDateTime MSecsToDateTime(std::int64_t msecs);
