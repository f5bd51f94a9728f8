#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct LocalTime;

// Each machine writes its own journal of the changes it made to the counts, beside the
// INI: `<stem>.journal/<machine>.log`. One writer per file, so a sync tool only ever
// carries it over and never makes a conflict copy of it; from the journals and the
// INI's `Merged=` key a merge can tell which changes a version of the file holds.
//
// One event a line, CP932 like the INI, CR LF on every system, fields apart by tabs:
//   <seq> <time> <kind> <section> <key>=<value>...
// for example (tabs shown as blanks)
//   7 2026-12-14T10:15:00+09:00 count Walk NowPoint=+5 AllClickCounter=+1
//     AllPointCounter=+5 LastPointUpDateTime=2026/12/14 09:00:00>2026/12/14 10:15:00
//     PointsBefore=20
// The counts' changes are differences; the stamp of the last count is written as the
// value before and after, since it is no number to add up (by a count always: it is the
// time of the count's history line); PointsBefore is the action's
// points as the machine held them just before, so a replay of every machine's events
// knows where an action started. Only what changed is written. Keys a reader does not
// know are passed over, and a kind it does not know adds its differences, so later
// versions may add either.

enum class JournalEventKind {
    Count,  // a count: points and both lifetime counters up
    Undo,   // an undo: points down (never below nothing), the lifetime counters down
    Reset,  // points back to nothing (at the goal, the form's reset, a registration anew)
    Set,    // other points by our own hand, as a difference
    Edit,   // a hand edit of the file seen by this machine, as a difference
    Other,  // a kind a later version writes; its differences still count
};

struct JournalEvent {
    std::uint64_t seq = 0;
    // The local time with its offset from UTC: "2026-12-14T10:15:00+09:00".
    std::string time;
    JournalEventKind kind = JournalEventKind::Count;
    // The action's section, UTF-8 as the program holds names; the settings section's
    // own name for a hand edit of the lifetime counters alone.
    std::string section;
    // Differences of the action's `NowPoint` and of the two lifetime counters.
    std::int64_t nowPoint = 0;
    std::int64_t allClickCounter = 0;
    std::int64_t allPointCounter = 0;
    // `LastPointUpDateTime` before and after; equal when it did not change.
    std::string stampBefore;
    std::string stampAfter;
    // The action's points just before, as this machine held them; missing in the lines of
    // earlier versions.
    std::optional<std::int32_t> pointsBefore;
    // For a hand edit found in a sync tool's copy: which copy (CopyTag), so that merging
    // the same copy again finds its edit taken in already.
    std::string seen;

    bool operator==(const JournalEvent&) const = default;
};

// The event's line, CP932 bytes ending in CR LF. Throws std::runtime_error for a
// section CP932 cannot hold (never one read from the INI).
std::string FormatJournalLine(const JournalEvent& event);
// The event of one line (without its line end), or nothing for a line that is not one:
// a field that does not read, a time that no clock shows (31 February, second 60).
std::optional<JournalEvent> ParseJournalLine(std::string_view line);

// "2026-12-14T10:15:00+09:00" for a local clock reading and its offset in minutes.
std::string JournalTimeText(const LocalTime& local, int utcOffsetMinutes);
// Milliseconds since 1 January of year 1, UTC, of a journal time; nothing for junk.
std::optional<std::int64_t> JournalTimeToUtcMSecs(std::string_view text);
// The journal time of an instant (UTC milliseconds as above) with the offset of now.
std::string JournalTimeOfUtc(std::int64_t utcMSecs, int utcOffsetMinutes);

// What a journal file holds: its events in the order of their numbers, and how many of
// its bytes are whole lines (a kill during an append may leave a torn last line, which
// is not an event and is cut off before the next append).
struct JournalContents {
    std::vector<JournalEvent> events;
    std::size_t wholeLength = 0;
    // The highest number any readable line carries, in order or not: the next event is
    // numbered above it, so no number is ever given twice.
    std::uint64_t highestSeq = 0;
    // Whole lines that are no event we can place (junk, a time no clock shows, a number
    // out of order), by line number from 1.
    std::vector<std::size_t> badLines;

    std::uint64_t firstSeq() const { return events.empty() ? 0 : events.front().seq; }
    std::uint64_t lastSeq() const { return events.empty() ? 0 : events.back().seq; }
    // The event numbered `seq`, or null.
    const JournalEvent* find(std::uint64_t seq) const;
};
JournalContents ParseJournal(std::string_view bytes);

// Once a journal passes this size, the oldest events go, down to the newest that fit in
// kJournalKeepBytes: some 1,400 events of 90 bytes, months of counting for most people,
// far more than two machines count before they meet again.
inline constexpr std::size_t kJournalLimitBytes = 256 * 1024;
inline constexpr std::size_t kJournalKeepBytes = 128 * 1024;
// Another machine's journal is read only up to this size; one larger is none of ours.
inline constexpr std::size_t kForeignJournalBytes = 4 * kJournalLimitBytes;

// `<folder of the INI>/<stem>.journal` for the INI at `iniPath`.
std::string JournalFolderFor(const std::string& iniPath);

// Something about the journal folder worth saying once: a journal refused (a link, not
// a file, too large) or lines passed over.
struct JournalNote {
    std::string file;
    std::string what;
};

struct JournalSet {
    std::map<std::string, JournalContents> byMachine;
    std::vector<JournalNote> notes;
    // Conflict copies of journals: a sync tool found two writers of one journal, which
    // means two machines that carry one name.
    std::vector<std::string> copies;
};

// The journals of every machine in `folder`, by machine name; another machine's journal
// is untrusted input (see ForeignFile).
JournalSet ReadJournals(const std::string& folder);

// This machine's journal in `folder`.
class Journal {
public:
    Journal(std::string folder, std::string machine);

    const std::string& path() const { return m_path; }
    const std::string& machine() const { return m_machine; }

    // Appends `events` (their seqs are ignored) as the journal's next events and returns
    // the number of the last: numbered above every number in the journal and above
    // `heldByIni`, the number the INI holds for this machine (so a journal lost or trimmed
    // never numbers anew). They are on the disk when this returns. Call it under the
    // commit lock, before committing the INI with that number in its `Merged=` key.
    // Throws std::system_error when the journal cannot be written.
    std::uint64_t append(std::vector<JournalEvent> events, std::uint64_t heldByIni);

    JournalContents read() const;

private:
    std::string m_folder;
    std::string m_machine;
    std::string m_path;
};
