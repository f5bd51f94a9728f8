#pragma once

#include <string>
#include <string_view>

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
        On,       // a valid "HH:MM"
        Invalid,  // anything else: no reminder, and the bytes stay in the file untouched
    };
    Kind kind = Kind::Off;
    ReminderTime time;
};

// Reads a `RemindAt` value: exactly two digits, a colon and two digits, 00:00 to 23:59.
// Anything else (`25:99`, `9:30`, ` 09:30`, text) is Invalid, never guessed at: the
// file keeps what the person wrote until they set the time in the form.
RemindAtValue ParseRemindAt(std::string_view value);

// "HH:MM", as `RemindAt` is written.
std::string FormatRemindAt(ReminderTime time);

// The one line for standard error about an Invalid value found in `section`.
std::string InvalidRemindAtWarning(std::string_view section, std::string_view value);
