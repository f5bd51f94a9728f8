#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/log_line.h"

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
    int day = 0;  // its day number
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

// A sorted run of small records that keeps its first one in place and all of them, once
// there are two or more, in one heap block. Most names of a long log are counted on one
// day in one hour; a heap block for each would more than double what they cost.
template <class T>
class CompactRun {
public:
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T* begin() { return m_size <= 1 ? &m_first : m_more.get(); }
    const T* begin() const { return m_size <= 1 ? &m_first : m_more.get(); }
    T* end() { return begin() + m_size; }
    const T* end() const { return begin() + m_size; }
    T& back() { return begin()[m_size - 1]; }

    // Inserts `value` before `at` (a position in this run) and returns where it went.
    T* insert(const T* at, const T& value) {
        const std::size_t index = static_cast<std::size_t>(at - begin());
        if (m_size == 0) {
            m_first = value;
            m_size = 1;
            return &m_first;
        }
        if (m_size == m_capacity || !m_more) {
            const std::uint32_t capacity = std::max<std::uint32_t>(2, m_capacity * 2);
            std::unique_ptr<T[]> grown = std::make_unique<T[]>(capacity);
            std::copy(begin(), end(), grown.get());
            m_more = std::move(grown);
            m_capacity = capacity;
        }
        T* data = m_more.get();
        std::copy_backward(data + index, data + m_size, data + m_size + 1);
        data[index] = value;
        ++m_size;
        return data + index;
    }

private:
    T m_first{};
    std::unique_ptr<T[]> m_more;
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = 0;
};

// The number of the day a line at `hour` o'clock on the date (`year`, `month`, `day`)
// belongs to when the person's day starts at `dayStartHour` o'clock: before that hour,
// the day before (see DayNumberOf).
int dayNumberAt(int year, int month, int day, int hour, int dayStartHour);

// Counts in one hour of one weekday: cell = weekday * 24 + hour. The weekday is the
// person's day's, the hour the clock's.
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
    CompactRun<DayTally> days;
    // Only hours with a count get a cell, in cell order.
    CompactRun<HourCell> hourCells;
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
    // The slots registered now, in slot order (empty names for free slots). A line
    // belongs to the day that starts at `dayStartHour` o'clock.
    explicit ReportTally(const std::vector<KnownAction>& slots, int dayStartHour = 0);

    void add(const LogLine& line);
    // A line that could not be read.
    void skip() { ++m_skipped; }

    // Registered actions first, in slot order, then the others as they first appear.
    const std::deque<ActionTally>& actions() const { return m_actions; }
    const std::vector<KnownAction>& known() const { return m_known; }
    std::int64_t lines() const { return m_lines; }
    int dayStartHour() const { return m_dayStartHour; }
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
    int m_dayStartHour = 0;
    std::int64_t m_lines = 0;
    std::int64_t m_skipped = 0;
    std::string m_firstDate;
    std::string m_lastDate;
};
