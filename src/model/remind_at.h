#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A time of day on the 24-hour clock, to the minute.
struct ReminderTime {
    int hour = 0;
    int minute = 0;

    int minutesIntoDay() const { return hour * 60 + minute; }
    friend bool operator==(const ReminderTime&, const ReminderTime&) = default;
};

// What an action's `RemindAt` value says.
struct RemindAtValue {
    enum class Kind {
        Off,      // missing or empty
        On,       // one "HH:MM" or several, comma separated
        Invalid,  // anything else: no reminder, and the bytes stay in the file untouched
    };
    Kind kind = Kind::Off;
    // On: the times in the order of the clock, each once.
    std::vector<ReminderTime> times;
};

// The most times one action may be reminded at in a day: a hand edit of thousands is no
// plan of anyone's, and each costs a look.
inline constexpr std::size_t MaxReminderTimes = 24;

// Reads a `RemindAt` value: one time or several separated by commas, each exactly two
// digits, a colon and two digits, 00:00 to 23:59, blanks allowed around each ("08:00,
// 21:00"). Anything else (`25:99`, `9:30`, `08:00,`, text, more than MaxReminderTimes) is
// Invalid, never guessed at: the file keeps what the person wrote until they set the
// times in the form.
RemindAtValue ParseRemindAt(std::string_view value);

// "HH:MM", and a list of them as `RemindAt` is written: "08:00,21:00".
std::string FormatRemindAt(ReminderTime time);
std::string FormatRemindAt(const std::vector<ReminderTime>& times);

// The one line for standard error about an Invalid value found in `section`.
std::string InvalidRemindAtWarning(std::string_view section, std::string_view value);

// The days of the week, Monday first, as `RemindDays` names them.
inline constexpr int DaysInWeek = 7;
using Weekdays = std::array<bool, DaysInWeek>;
inline constexpr Weekdays EveryDay = {true, true, true, true, true, true, true};
// "Mon" … "Sun": the file's names, which never change with the language.
std::string_view WeekdayName(int weekday);
// The weekday (0 Monday … 6 Sunday) of a day number of DayNumberOf.
int WeekdayOfDay(std::int64_t day);

// What an action's `RemindDays` value says.
struct RemindDaysValue {
    enum class Kind {
        Every,    // missing or empty: every day
        Some,     // a set of days
        Invalid,  // anything else: no reminder, and the bytes stay in the file untouched
    };
    Kind kind = Kind::Every;
    Weekdays days = EveryDay;
};

// Reads a `RemindDays` value: English three-letter day names separated by commas, in any
// order and case, blanks allowed around each (`Mon,Wed,Fri`, `fri, mon`); a day named
// twice is one day. Anything else (`Monday`, `Mon,,Fri`, text) is Invalid.
RemindDaysValue ParseRemindDays(std::string_view value);

// `RemindDays` as written: the chosen days in the week's order ("Mon,Wed,Fri"), or empty
// for every day (and for none, which the form does not let through).
std::string FormatRemindDays(const Weekdays& days);

// The one line for standard error about an Invalid `RemindDays` value found in `section`.
std::string InvalidRemindDaysWarning(std::string_view section, std::string_view value);

// An action's reminder as the program follows it: the times, and the days they hold on.
// No times (off, or either value Invalid): no reminder.
struct ReminderSchedule {
    std::vector<ReminderTime> times;
    Weekdays days = EveryDay;

    bool on() const { return !times.empty(); }
};
ReminderSchedule ScheduleOf(std::string_view remindAt, std::string_view remindDays);
