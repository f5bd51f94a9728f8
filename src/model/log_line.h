#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// What a history line records.
// A restore names the backup ("2026-12-14 10:15:00") where the others name an action.
enum class LineKind { Count, Undo, Reset, Registration, Deletion, Restore };

// One readable history line. The views point into the line's own bytes (CP932).
struct LogLine {
    std::string_view dateText;  // "yyyy/mm/dd hh:mm:ss"
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::int32_t oldPoints = 0;
    std::int32_t newPoints = 0;
    std::string_view name;
    std::string_view message;
    LineKind kind = LineKind::Count;
    // A count that carries a message: the line written when the goal was reached.
    bool goal = false;
};

// A slot as registered now, in CP932 bytes: lets a line whose goal message itself
// holds "」" be split where the program wrote the name.
struct KnownAction {
    std::string name;
    std::string goalMessage;
};

// The fixed messages the program writes, in CP932.
extern const std::string_view ResetMessageBytes;
extern const std::string_view RegistrationMessageBytes;
extern const std::string_view DeletionMessageBytes;
extern const std::string_view RestoredMessageBytes;

// Reads one line (its CR LF already taken off). Nothing when the line is not one the
// program writes: empty, cut short, odd bytes in the date or the numbers, or fields
// whose combination has no meaning.
std::optional<LogLine> parseLogLine(std::string_view line, std::span<const KnownAction> known = {});
