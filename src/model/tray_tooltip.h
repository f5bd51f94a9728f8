#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One registered action as the tooltip shows it.
struct TooltipAction {
    std::string name;
    std::int64_t points = 0;
    std::int64_t goal = 0;
    bool paused = false;
    // When its cycle opens again, while it is held (local wall-clock milliseconds).
    std::optional<std::int64_t> heldUntil;
    // When it was last counted, if it was (local wall-clock milliseconds).
    std::optional<std::int64_t> lastCountedAt;
};

// The tray icon's tooltip: `title` on the first line, then one short line per action,
// "name points/goal", how long ago it was last counted, and when it may be counted again
// or that it is paused, in the program's language. `now` (local wall-clock milliseconds)
// decides how long ago that was and whether a time of today needs its date.
std::string TrayTooltipText(std::string_view title, const std::vector<TooltipAction>& actions,
                            std::int64_t now);

// How long before `now` the moment `at` was, as the tooltip says it: "just now", "5 min
// ago", "2 h ago", "3 d ago" (each unit rounded down), in the program's language.
// Nothing for a moment more than a minute ahead of `now` (a clock set back since).
std::optional<std::string> TimeAgoText(std::int64_t at, std::int64_t now);

// Win32's szTip holds 127 UTF-16 units and its NUL.
inline constexpr std::size_t kTrayTipUnits = 127;

// How many UTF-16 units the UTF-8 `text` takes (a byte that is not UTF-8 counts one).
std::size_t Utf16Units(std::string_view text);

// `text` cut to at most `units` UTF-16 units, ending in "…" when cut, and never inside
// a character (a four-byte character takes two units and stays whole or goes whole).
std::string CutToUtf16Units(std::string_view text, std::size_t units = kTrayTipUnits);
