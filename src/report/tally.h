#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report/log_line.h"

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
int dayNumber(int year, int month, int day);
struct CivilDate {
    int year = 0;
    int month = 0;
    int day = 0;
};
CivilDate civilDate(int dayNumber);
// 0 for Monday ... 6 for Sunday.
int weekdayOf(int dayNumber);
// "yyyy/mm/dd".
std::string dateText(int dayNumber);

struct DayTally {
    // Counts left standing after the undos.
    std::int32_t counts = 0;
    std::int64_t points = 0;
};

// A run of consecutive days with at least one count.
struct Streak {
    int days = 0;
    int first = 0;
    int last = 0;
};

// Everything the log says about one action (one exact byte string of a name).
struct ActionTally {
    std::string nameBytes;
    // Its slot index when registered now, else -1.
    int slot = -1;
    // Only days with a count get an entry; the map stays as small as the days used.
    std::map<int, DayTally> days;
    int goals = 0;
    std::string lastCount;  // the latest count's date text, empty when none
    // Counts by weekday (Monday first) and hour of the day.
    std::array<std::array<std::int32_t, 24>, 7> hours{};

    // The count line a "reset" line with the same stamp and old points answers.
    std::string pendingStamp;
    std::int32_t pendingOld = 0;
    bool pendingIsGoal = true;
};

struct Period {
    std::int64_t counts = 0;
    std::int64_t points = 0;
};

// The figures of one action as seen on day `today`.
struct ActionSummary {
    Period total;
    Period today;
    Period week;  // from Monday
    Period month;
    Streak current;  // ends today, or yesterday while today has no count yet
    Streak best;     // the longest; the latest of equally long ones
};

ActionSummary summarize(const ActionTally& action, int today);

// Streams the parsed lines into per-action, per-day tallies.
class ReportTally {
public:
    // The slots registered now, in slot order (empty names for free slots).
    explicit ReportTally(const std::vector<KnownAction>& slots);

    void add(const LogLine& line);
    // A line that could not be read.
    void skip() { ++m_skipped; }

    // Registered actions first, in slot order, then the others as they first appear.
    const std::vector<ActionTally>& actions() const { return m_actions; }
    const std::vector<KnownAction>& known() const { return m_known; }
    std::int64_t lines() const { return m_lines; }
    std::int64_t skipped() const { return m_skipped; }
    // "yyyy/mm/dd" of the earliest and latest readable line; empty when there is none.
    const std::string& firstDate() const { return m_firstDate; }
    const std::string& lastDate() const { return m_lastDate; }
    // The index in actions() of the action named by `nameBytes`, adding it if new.
    std::size_t actionIndex(std::string_view nameBytes);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };

    std::vector<ActionTally> m_actions;
    std::vector<KnownAction> m_known;
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> m_index;
    std::int64_t m_lines = 0;
    std::int64_t m_skipped = 0;
    std::string m_firstDate;
    std::string m_lastDate;
};
