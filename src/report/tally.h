#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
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

// A date-time text "yyyy/mm/dd hh:mm:ss" held without an allocation; all zero bytes
// when there is none. A log of many names keeps two of them for every name.
using StampText = std::array<char, 19>;
StampText stampOf(std::string_view dateText);

// Counts in one hour of one weekday: cell = weekday * 24 + hour.
struct HourCell {
    std::uint8_t cell = 0;
    std::int32_t counts = 0;
};

// Everything the log says about one action (one exact byte string of a name). Kept
// small: a log may hold hundreds of thousands of names, most of them counted once.
struct ActionTally {
    // Held by the ReportTally, which outlives its actions.
    std::string_view nameBytes;
    // Only days with a count get an entry, in day order.
    std::vector<std::pair<int, DayTally>> days;
    // Only hours with a count get a cell, in cell order.
    std::vector<HourCell> hourCells;
    StampText lastCount{};  // the latest count's date text
    // Its slot index when registered now, else -1.
    int slot = -1;
    int goals = 0;

    // The tally of `day`, or null when it has none.
    const DayTally* dayTally(int day) const;
    DayTally& dayTally(int day);
    // Counts by weekday (0 for Monday) and hour of the day.
    std::int32_t hours(int weekday, int hour) const;
    // The latest count's date text; empty when none.
    std::string lastCountText() const;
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
// The counts and points left standing over the whole log.
Period totalOf(const ActionTally& action);

// Streams the parsed lines into per-action, per-day tallies.
class ReportTally {
public:
    // The slots registered now, in slot order (empty names for free slots).
    explicit ReportTally(const std::vector<KnownAction>& slots);

    void add(const LogLine& line);
    // A line that could not be read.
    void skip() { ++m_skipped; }

    // Registered actions first, in slot order, then the others as they first appear.
    const std::deque<ActionTally>& actions() const { return m_actions; }
    const std::vector<KnownAction>& known() const { return m_known; }
    std::int64_t lines() const { return m_lines; }
    std::int64_t skipped() const { return m_skipped; }
    // "yyyy/mm/dd" of the earliest and latest readable line; empty when there is none.
    const std::string& firstDate() const { return m_firstDate; }
    const std::string& lastDate() const { return m_lastDate; }
    // The index in actions() of the action named by `nameBytes`, adding it if new.
    std::size_t actionIndex(std::string_view nameBytes);

private:
    // Names to indices in m_actions, open addressing: a few bytes a name where a node
    // map would take dozens.
    class NameIndex {
    public:
        std::uint32_t find(std::string_view name, const std::deque<ActionTally>& actions) const;
        void add(std::string_view name, std::uint32_t index,
                 const std::deque<ActionTally>& actions);
        static constexpr std::uint32_t None = 0xFFFFFFFF;

    private:
        struct Slot {
            std::uint32_t hash = 0;
            std::uint32_t index = None;
        };
        std::vector<Slot> m_slots;
        std::size_t m_used = 0;
    };

    // A count line that a "reset" line with the same stamp and old points may answer
    // (the Yes of the goal question). The reset follows its count at once, so only
    // the latest few counts are kept, not one for every name.
    struct PendingCount {
        std::uint32_t action = NameIndex::None;
        StampText stamp{};
        std::int32_t oldPoints = 0;
        bool goal = true;
    };
    PendingCount* pendingOf(std::uint32_t action);

    // A copy of `name` that stays where it is for the tally's life.
    std::string_view keepName(std::string_view name);

    // Names' bytes, packed into blocks that never move.
    std::vector<std::unique_ptr<char[]>> m_nameBlocks;
    char* m_fillBlock = nullptr;  // the block short names go to
    std::size_t m_blockUsed = 0;
    std::deque<ActionTally> m_actions;
    std::vector<KnownAction> m_known;
    NameIndex m_index;
    std::array<PendingCount, 16> m_pending{};
    std::size_t m_pendingNext = 0;
    std::int64_t m_lines = 0;
    std::int64_t m_skipped = 0;
    std::string m_firstDate;
    std::string m_lastDate;
};
