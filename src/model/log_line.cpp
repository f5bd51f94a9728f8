#include "model/log_line.h"

#include <limits>
#include <vector>

#include "base/cp932.h"
#include "base/date_time.h"

using namespace std::string_view_literals;

const std::string_view ResetMessageBytes =
    "\x83\x8A\x83\x5A\x83\x62\x83\x67\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42"sv;
const std::string_view RegistrationMessageBytes =
    "\x93\x6F\x98\x5E\x81\x45\x8F\x43\x90\xB3\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42"sv;
const std::string_view DeletionMessageBytes =
    "\x8D\xED\x8F\x9C\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42"sv;
const std::string_view RestoredMessageBytes =
    "\x82\xCC\x83\x6F\x83\x62\x83\x4E\x83\x41\x83\x62\x83\x76\x82\xC9\x96\xDF\x82\xB5\x82\xDC\x82"
    "\xB5\x82\xBD\x81\x42"sv;

namespace {

constexpr std::string_view OpenBracket = "\x81\x75"sv;   // 「
constexpr std::string_view CloseBracket = "\x81\x76"sv;  // 」

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits at [pos, pos + count) as a number, or -1.
int digits(std::string_view s, std::size_t pos, std::size_t count) {
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (!isDigit(s[i])) {
            return -1;
        }
        value = value * 10 + (s[i] - '0');
    }
    return value;
}

// "yyyy/mm/dd hh:mm:ss" at the start of `s`, exactly as the program writes it.
bool readDateTime(std::string_view s, LogLine& out) {
    if (s.size() < 19 || s[4] != '/' || s[7] != '/' || s[10] != ' ' || s[13] != ':' ||
        s[16] != ':') {
        return false;
    }
    out.year = digits(s, 0, 4);
    out.month = digits(s, 5, 2);
    out.day = digits(s, 8, 2);
    out.hour = digits(s, 11, 2);
    out.minute = digits(s, 14, 2);
    out.second = digits(s, 17, 2);
    if (!IsClockReading({out.year, out.month, out.day, out.hour, out.minute, out.second, 0})) {
        return false;
    }
    out.dateText = s.substr(0, 19);
    return true;
}

// A point number as written with zero padding: "00010", "123456", and for a negative
// number the fill before the sign, "000-5" or "-12345".
std::optional<std::int32_t> readPoints(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == '0') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
        if (i == text.size()) {
            return std::nullopt;
        }
    } else if (i == text.size()) {
        return text.empty() ? std::nullopt : std::optional<std::int32_t>(0);
    }
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i])) {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// True when a date-time text starts at `pos`: the mark of a line cut short by a full
// disk, to which the next whole line was appended.
bool dateTimeAt(std::string_view s, std::size_t pos) {
    LogLine ignored;
    return readDateTime(s.substr(pos), ignored);
}

bool isKnownMessage(std::string_view message, const KnownAction& action) {
    return message.empty() || message == action.goalMessage || message == ResetMessageBytes ||
           message == RegistrationMessageBytes || message == DeletionMessageBytes;
}

}  // namespace

std::optional<LogLine> parseLogLine(std::string_view line, std::span<const KnownAction> known) {
    LogLine out;
    if (!readDateTime(line, out) || line.size() < 20 || line[19] != ' ') {
        return std::nullopt;
    }
    const std::size_t arrow = line.find(" => ", 20);
    if (arrow == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t open = line.find(' ', arrow + 4);
    if (open == std::string_view::npos || line.substr(open + 1, 2) != OpenBracket) {
        return std::nullopt;
    }
    const auto oldPoints = readPoints(line.substr(20, arrow - 20));
    const auto newPoints = readPoints(line.substr(arrow + 4, open - arrow - 4));
    if (!oldPoints || !newPoints) {
        return std::nullopt;
    }
    out.oldPoints = *oldPoints;
    out.newPoints = *newPoints;

    // Name and message: walk the CP932 characters (a trail byte may look like the
    // first byte of a bracket), noting every closing bracket.
    const std::string_view rest = line.substr(open + 3);
    std::size_t lastClose = std::string_view::npos;
    int closes = 0;
    for (std::size_t i = 0; i < rest.size();) {
        const auto c = static_cast<unsigned char>(rest[i]);
        if (cp932::isLeadByte(c)) {
            if (i + 1 >= rest.size()) {
                return std::nullopt;  // a character cut in half
            }
            if (rest.substr(i, 2) == CloseBracket) {
                lastClose = i;
                ++closes;
            }
            i += 2;
            continue;
        }
        if (c == '/' && i >= 4 && dateTimeAt(rest, i - 4)) {
            return std::nullopt;
        }
        ++i;
    }
    if (closes == 0) {
        return std::nullopt;
    }
    // The program writes the name, "」" and the message with nothing to tell where the
    // name ends, and both may hold "」". The messages it writes itself (none, reset,
    // registration, deletion) hold no bracket, so the last bracket ends the name unless
    // the line is exactly a registered name followed by one of that slot's messages:
    // a goal message is the only text that may hold the bracket.
    std::size_t nameEnd = lastClose;
    if (closes > 1) {
        for (const KnownAction& action : known) {
            const std::size_t n = action.name.size();
            if (rest.size() >= n + 2 && rest.substr(0, n) == action.name &&
                rest.substr(n, 2) == CloseBracket && isKnownMessage(rest.substr(n + 2), action)) {
                nameEnd = n;
                break;
            }
        }
    }
    out.name = rest.substr(0, nameEnd);
    out.message = rest.substr(nameEnd + 2);

    // A registration may move the points either way, so its message decides first.
    // A reset to 0 comes next, even from negative points: a goal is at least 1, so a
    // line that rises to 0 can never be a goal line, whatever its message.
    // Otherwise a rise is a count whatever the message says: the goal message may be
    // any text, and a slot's goal message may have changed since the line was written.
    const std::string_view m = out.message;
    if (m == RegistrationMessageBytes) {
        out.kind = LineKind::Registration;
    } else if (m == ResetMessageBytes && out.newPoints == 0) {
        out.kind = LineKind::Reset;
    } else if (out.newPoints > out.oldPoints) {
        out.kind = LineKind::Count;
        out.goal = !m.empty();
    } else if (out.newPoints < out.oldPoints && m.empty()) {
        out.kind = LineKind::Undo;
    } else if (m == DeletionMessageBytes && out.oldPoints == 0 && out.newPoints == 0) {
        out.kind = LineKind::Deletion;
    } else if (m == RestoredMessageBytes && out.oldPoints == 0 && out.newPoints == 0) {
        out.kind = LineKind::Restore;
    } else {
        return std::nullopt;
    }
    return out;
}
