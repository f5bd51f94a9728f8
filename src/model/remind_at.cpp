/*
 * Turns an action's reminder texts into a schedule, and times and days back into text. ScheduleOf
 * runs both parsers and keeps the times only if both values hold up. Each parser splits its value
 * at the commas and checks every item; one bad item makes the whole value Invalid, so no half-read
 * list gets through. The formatters write text the parsers read back, and nothing is remembered
 * between calls.
 */
#include "model/remind_at.h"

#include <algorithm>
#include <cstdio>

#include "base/ascii_text.h"

namespace {

// The position is the weekday number, 0 for Monday: ParseRemindDays, WeekdayName and WeekdayOfDay
// all rely on this order.
constexpr std::array<std::string_view, DaysInWeek> kWeekdayNames = {"Mon", "Tue", "Wed", "Thu",
                                                                    "Fri", "Sat", "Sun"};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The items of a comma-separated list, each trimmed; an empty one stays, for the caller
// to refuse.
std::vector<std::string_view> items(std::string_view list) {
    // The item is stored before the comma is tested, so "08:00," gives "08:00" and "", and an
    // empty list gives one empty item. The views point into the caller's bytes.
    std::vector<std::string_view> out;
    for (;;) {
        const std::size_t comma = list.find(',');
        out.push_back(TrimmedBlanks(list.substr(0, comma)));
        if (comma == std::string_view::npos) {
            return out;
        }
        list.remove_prefix(comma + 1);
    }
}

// Leaves `time` untouched on failure. The length is tested first, so the fixed positions can be
// read; "9:30" fails there with four characters.
bool parseTime(std::string_view value, ReminderTime& time) {
    if (value.size() != 5 || !isDigit(value[0]) || !isDigit(value[1]) || value[2] != ':' ||
        !isDigit(value[3]) || !isDigit(value[4])) {
        return false;
    }
    const int hour = (value[0] - '0') * 10 + (value[1] - '0');
    const int minute = (value[3] - '0') * 10 + (value[4] - '0');
    if (hour > 23 || minute > 59) {
        return false;
    }
    time = {hour, minute};
    return true;
}

// Written to stderr: a control character in the file (a line break, an escape sequence)
// shows as its code and cannot play tricks on the terminal or split the line.
std::string visible(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        // Unsigned, because where char is signed the UTF-8 bytes from 0x80 up would be negative
        // and be escaped as control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace

RemindAtValue ParseRemindAt(std::string_view value) {
    if (value.empty()) {
        return {};
    }
    const RemindAtValue invalid{RemindAtValue::Kind::Invalid, {}};
    // Counted before anything is parsed: a value of a million commas costs no more.
    if (static_cast<std::size_t>(std::count(value.begin(), value.end(), ',')) >= MaxReminderTimes) {
        // 23 commas, 24 items, still pass; 24 commas do not. Repeated times count here, as they
        // are merged only later.
        return invalid;
    }
    RemindAtValue parsed{RemindAtValue::Kind::On, {}};
    for (const std::string_view item : items(value)) {
        ReminderTime time;
        if (!parseTime(item, time)) {
            return invalid;
        }
        parsed.times.push_back(time);
    }
    // Sorted first, since std::unique drops only neighbours: "21:00,08:00,21:00" becomes 08:00,
    // 21:00, 21:00 and then 08:00, 21:00.
    std::sort(parsed.times.begin(), parsed.times.end(), [](ReminderTime a, ReminderTime b) {
        return a.minutesIntoDay() < b.minutesIntoDay();
    });
    parsed.times.erase(std::unique(parsed.times.begin(), parsed.times.end()), parsed.times.end());
    return parsed;
}

std::string FormatRemindAt(ReminderTime time) {
    char text[8];
    // The remainders bound the length: even "-99:-99" with its terminator just fits the eight
    // bytes.
    std::snprintf(text, sizeof text, "%02d:%02d", time.hour % 100, time.minute % 100);
    return text;
}

std::string FormatRemindAt(const std::vector<ReminderTime>& times) {
    std::string text;
    for (const ReminderTime time : times) {
        if (!text.empty()) {
            text += ',';
        }
        text += FormatRemindAt(time);
    }
    return text;
}

std::string InvalidRemindAtWarning(std::string_view section, std::string_view value) {
    return "plaudex: [" + visible(section) + "] RemindAt=\"" + visible(value) +
           "\" is not a time of day (HH:MM, 00:00 to 23:59, several separated by commas); no "
           "reminder for it";
}

std::string_view WeekdayName(int weekday) {
    // A number outside 0 to 6 throws std::out_of_range; a negative one turns huge in the cast.
    return kWeekdayNames.at(static_cast<std::size_t>(weekday));
}

int WeekdayOfDay(std::int64_t day) {
    // Day 1, 1 January of year 1, was a Monday (the calendar run backwards).
    const std::int64_t weekday = (day - 1) % DaysInWeek;
    // The remainder takes the sign of its left side: day 0 gives -1, moved up to 6, Sunday.
    return static_cast<int>(weekday < 0 ? weekday + DaysInWeek : weekday);
}

RemindDaysValue ParseRemindDays(std::string_view value) {
    if (value.empty()) {
        return {};
    }
    const RemindDaysValue invalid{RemindDaysValue::Kind::Invalid, {}};
    // Seven names and a few repeats at most; anything longer is no list of days.
    if (value.size() > 64) {
        return invalid;
    }
    // The empty braces start with no day set; the field's own default would be every day.
    RemindDaysValue parsed{RemindDaysValue::Kind::Some, {}};
    for (const std::string_view item : items(value)) {
        const auto named = std::find_if(
            kWeekdayNames.begin(), kWeekdayNames.end(),
            [item](std::string_view name) { return SameIgnoringAsciiCase(item, name); });
        if (named == kWeekdayNames.end()) {
            return invalid;
        }
        parsed.days[static_cast<std::size_t>(named - kWeekdayNames.begin())] = true;
    }
    return parsed;
}

std::string FormatRemindDays(const Weekdays& days) {
    // Empty text reads back as every day, so a set with no days would too.
    if (days == EveryDay) {
        return {};
    }
    std::string text;
    for (int day = 0; day < DaysInWeek; ++day) {
        if (days[static_cast<std::size_t>(day)]) {
            if (!text.empty()) {
                text += ',';
            }
            text += WeekdayName(day);
        }
    }
    return text;
}

std::string InvalidRemindDaysWarning(std::string_view section, std::string_view value) {
    return "plaudex: [" + visible(section) + "] RemindDays=\"" + visible(value) +
           "\" is not a list of days (Mon,Tue,Wed,Thu,Fri,Sat,Sun); no reminder for it";
}

ReminderSchedule ScheduleOf(std::string_view remindAt, std::string_view remindDays) {
    const RemindAtValue times = ParseRemindAt(remindAt);
    const RemindDaysValue days = ParseRemindDays(remindDays);
    if (times.kind != RemindAtValue::Kind::On || days.kind == RemindDaysValue::Kind::Invalid) {
        return {};
    }
    return {times.times, days.days};
}
