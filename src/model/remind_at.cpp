#include "model/remind_at.h"

#include <cstdio>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Written to stderr: a control character in the file (a line break, an escape sequence)
// shows as its code and cannot play tricks on the terminal or split the line.
std::string visible(std::string_view text) {
    std::string shown;
    for (const char c : text) {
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
    RemindAtValue invalid{RemindAtValue::Kind::Invalid, {}};
    if (value.size() != 5 || !isDigit(value[0]) || !isDigit(value[1]) || value[2] != ':' ||
        !isDigit(value[3]) || !isDigit(value[4])) {
        return invalid;
    }
    const int hour = (value[0] - '0') * 10 + (value[1] - '0');
    const int minute = (value[3] - '0') * 10 + (value[4] - '0');
    if (hour > 23 || minute > 59) {
        return invalid;
    }
    return {RemindAtValue::Kind::On, {hour, minute}};
}

std::string FormatRemindAt(ReminderTime time) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", time.hour % 100, time.minute % 100);
    return text;
}

std::string InvalidRemindAtWarning(std::string_view section, std::string_view value) {
    return "plaudex: [" + visible(section) + "] RemindAt=\"" + visible(value) +
           "\" is not a time of day (HH:MM, 00:00 to 23:59); no reminder for it";
}
