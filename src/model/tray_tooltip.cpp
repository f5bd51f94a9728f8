/*
 * Builds the tray tooltip's text and, as a separate step, cuts text to a number of UTF-16 units.
 * TrayTooltipText applies no limit itself, so its result can be longer than the tray accepts until
 * CutToUtf16Units has shortened it. Measuring and cutting both step through the text with
 * characterAt, so they agree on where characters end, even in broken UTF-8.
 */
#include "model/tray_tooltip.h"

#include <algorithm>
#include <cstdio>

#include "base/date_time.h"
#include "base/language.h"

namespace {

// The length of the UTF-8 sequence a lead byte starts, or 1 for a byte that starts none.
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    return 1;
}

// The sequence at `at`, as long as it is whole, else its first byte alone.
std::size_t characterAt(std::string_view text, std::size_t at) {
    // `at` must lie inside the text, since this byte is read unchecked.
    const std::size_t length = sequenceLength(static_cast<unsigned char>(text[at]));
    if (at + length > text.size()) {
        return 1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return length;
}

std::string heldUntilText(std::int64_t until, std::int64_t now) {
    const LocalTime at = MSecsToLocalTime(until);
    // Both stamps are local wall-clock time, so whole-day division compares calendar days. At
    // 23:00 a hold that ends at midnight falls on the next day and gets its date.
    const bool today = until / MSecsPerDay == now / MSecsPerDay;
    char text[32];
    if (today) {
        std::snprintf(text, sizeof text, "%02d:%02d", at.hour, at.minute);
    } else {
        std::snprintf(text, sizeof text, "%d/%d %02d:%02d", at.month, at.day, at.hour, at.minute);
    }
    return text;
}

std::string actionLine(const TooltipAction& action, std::int64_t now) {
    const std::string points = std::to_string(action.points);
    const std::string goal = std::to_string(action.goal);
    // Empty both for an action never counted and for a count too far ahead of `now`; either way
    // the line leaves that part out.
    const std::optional<std::string> ago =
        action.lastCountedAt ? TimeAgoText(*action.lastCountedAt, now) : std::nullopt;
    if (ago) {
        if (action.paused) {
            return TrFormat("%s %s/%s、%s（一時無効）", {action.name, points, goal, *ago});
        }
        if (action.heldUntil) {
            return TrFormat("%s %s/%s、%s（%s まで待ち）", {action.name, points, goal, *ago,
                                                            heldUntilText(*action.heldUntil, now)});
        }
        return TrFormat("%s %s/%s、%s", {action.name, points, goal, *ago});
    }
    if (action.paused) {
        return TrFormat("%s %s/%s（一時無効）", {action.name, points, goal});
    }
    if (action.heldUntil) {
        return TrFormat("%s %s/%s（%s まで待ち）",
                        {action.name, points, goal, heldUntilText(*action.heldUntil, now)});
    }
    return TrFormat("%s %s/%s", {action.name, points, goal});
}

}  // namespace

std::string TrayTooltipText(std::string_view title, const std::vector<TooltipAction>& actions,
                            std::int64_t now) {
    std::string text(title);
    for (const TooltipAction& action : actions) {
        // The break goes before each line, so the text never ends in one, and without actions it
        // is the title alone.
        text += '\n';
        text += actionLine(action, now);
    }
    return text;
}

std::optional<std::string> TimeAgoText(std::int64_t at, std::int64_t now) {
    constexpr std::int64_t minute = 60'000;
    if (at > now + minute) {
        return std::nullopt;
    }
    // A moment up to a minute ahead gets this far and is clamped to zero, which reads as just now.
    const std::int64_t elapsed = std::max<std::int64_t>(now - at, 0);
    if (elapsed < minute) {
        return Tr("たった今");
    }
    // 3,599,999 ms still gives 59 minutes; one more gives 1 hour.
    if (elapsed < 60 * minute) {
        return TrFormat("%s分前", {std::to_string(elapsed / minute)});
    }
    if (elapsed < MSecsPerDay) {
        return TrFormat("%s時間前", {std::to_string(elapsed / (60 * minute))});
    }
    return TrFormat("%s日前", {std::to_string(elapsed / MSecsPerDay)});
}

std::size_t Utf16Units(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = characterAt(text, at);
        // Four-byte sequences lie beyond U+FFFF and need a surrogate pair.
        units += length == 4 ? 2 : 1;
        at += length;
    }
    return units;
}

std::string CutToUtf16Units(std::string_view text, std::size_t units) {
    // Checked before any room is set aside, so text that fits exactly stays whole, without an
    // ellipsis.
    if (Utf16Units(text) <= units) {
        return std::string(text);
    }
    // Without this, units - 1 would wrap around to a huge room.
    if (units == 0) {
        return {};
    }
    // Room for the ellipsis, one unit.
    const std::size_t room = units - 1;
    // With 4 units, room is 3: for "ab", a four-byte character and "cd", the first two letters use
    // 2, the next character would make 4, and the result is "ab…".
    std::size_t used = 0;
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t length = characterAt(text, end);
        const std::size_t width = length == 4 ? 2 : 1;
        if (used + width > room) {
            break;
        }
        used += width;
        end += length;
    }
    // A cut right after a line's end or a space would leave the ellipsis dangling alone.
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == ' ')) {
        --end;
    }
    // Trimming only shortens the text, so the ellipsis still fits; if nothing is left, it stands
    // alone.
    return std::string(text.substr(0, end)) + "\u2026";
}
