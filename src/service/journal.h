#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct LocalTime;
class IniBatch;

// Each machine writes its own journal of the changes it made to the points, beside the
// INI: `<stem>.journal/<machine>.log`. One writer per file, so a sync tool only ever
// carries it over and never makes a conflict copy of it; from the journals and the
// INI's `Merged=` key a merge can tell which changes a conflict copy holds that the
// current file lacks.
//
// One event a line, CP932 like the INI, CR LF on every system, fields apart by tabs:
//   <seq> <time> <kind> <section> <key>=<difference>...
// for example (tabs shown as blanks)
//   7 2026-12-14T10:15:00+09:00 count Walk NowPoint=+5 AllClickCounter=+1
//     AllPointCounter=+5 LastPointUpDateTime=2026/12/14 09:00:00>2026/12/14 10:15:00
// Only what changed is written. The stamp of the last count is written as the value
// before and after the change, since it is no number to add up. Keys a reader does not
// know are passed over, so later versions may add some.

enum class JournalEventKind {
    Count,  // a count: points and both lifetime counters up
    Undo,   // an undo: points down, the lifetime counters down
    Reset,  // points back to nothing (at the goal, or the form's reset button)
    Set,    // the registration form stored other points
    Other,  // a kind a later version writes; its differences still count
};

struct JournalEvent {
    std::uint64_t seq = 0;
    // The local time with its offset from UTC: "2026-12-14T10:15:00+09:00".
    std::string time;
    JournalEventKind kind = JournalEventKind::Count;
    // The action's section, UTF-8 as the program holds names.
    std::string section;
    // Differences of the action's `NowPoint` and of the two lifetime counters.
    std::int64_t nowPoint = 0;
    std::int64_t allClickCounter = 0;
    std::int64_t allPointCounter = 0;
    // `LastPointUpDateTime` before and after; equal when it did not change.
    std::string stampBefore;
    std::string stampAfter;

    bool operator==(const JournalEvent&) const = default;
};

// The event's line, CP932 bytes ending in CR LF. Throws std::runtime_error for a
// section CP932 cannot hold (never one read from the INI).
std::string FormatJournalLine(const JournalEvent& event);
// The event of one line (without its line end), or nothing for a line that is not one.
std::optional<JournalEvent> ParseJournalLine(std::string_view line);

// "2026-12-14T10:15:00+09:00" for a local clock reading and its offset in minutes.
std::string JournalTimeText(const LocalTime& local, int utcOffsetMinutes);
// The same for now: the installed clock and the system's current offset.
std::string JournalTimeNow();
// Milliseconds since 1 January of year 1, UTC, of a journal time; nothing for junk.
std::optional<std::int64_t> JournalTimeToUtcMSecs(std::string_view text);

// What a journal file holds: its events in the order of their numbers, and how many of
// its bytes are whole lines (a kill during an append may leave a torn last line, which
// is not an event and is cut off before the next append).
struct JournalContents {
    std::vector<JournalEvent> events;
    std::size_t wholeLength = 0;

    std::uint64_t firstSeq() const { return events.empty() ? 0 : events.front().seq; }
    std::uint64_t lastSeq() const { return events.empty() ? 0 : events.back().seq; }
};
// Lines that are no event (junk, a torn last line, a number out of order) are passed over.
JournalContents ParseJournal(std::string_view bytes);

// Once a journal passes this size, the oldest events go, down to the newest that fit in
// kJournalKeepBytes: some 1,400 events of 90 bytes, months of counting for most people,
// far more than two machines count before they meet again.
inline constexpr std::size_t kJournalLimitBytes = 256 * 1024;
inline constexpr std::size_t kJournalKeepBytes = 128 * 1024;

// `<folder of the INI>/<stem>.journal` for the INI at `iniPath`.
std::string JournalFolderFor(const std::string& iniPath);

// The journals of every machine in `folder`, by machine name.
std::map<std::string, JournalContents> ReadJournals(const std::string& folder);

// This machine's journal in `folder`.
class Journal {
public:
    Journal(std::string folder, std::string machine);

    const std::string& path() const { return m_path; }
    const std::string& machine() const { return m_machine; }

    // Appends `event` (its seq is ignored) as the journal's next event and returns its
    // number: one above the journal's last and above `heldByIni`, the number the INI
    // holds for this machine (so a journal lost or trimmed never numbers anew). The
    // event is on the disk when this returns. Call it under the commit lock, before
    // committing the INI with that number in its `Merged=` key. Throws
    // std::system_error when the journal cannot be written.
    std::uint64_t append(JournalEvent event, std::uint64_t heldByIni = 0);

    JournalContents read() const;

private:
    std::string m_folder;
    std::string m_machine;
    std::string m_path;
};

// What a commit that changes points does, under the commit lock, after the action and
// before the INI is written: appends `event` to `journal`, numbered after what `ini`
// holds of this machine, and puts that number into the `Merged=` key of `ini`'s settings
// section. Returns the number. Once this returned, the event is on the disk; should the
// INI's commit then fail, the next commit's CatchUpOwnJournal brings the change in, so
// the action must not be appended a second time.
std::uint64_t RecordEvent(Journal& journal, IniBatch& ini, const std::string& settingsSection,
                          JournalEvent event);
