#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/journal.h"
#include "service/version_vector.h"

// Merging the version of the INI a sync tool set aside (the conflict copy) into the one
// it kept (the current file), as a function over their bytes and the journals.
//
// Points and the lifetime counters are sums of changes, so they merge exactly: every
// event the copy holds and the current file lacks (by the two `Merged=` vectors) is
// added to the current file, key by key. An undo or a reset is an event like a count,
// with a negative difference, so a reset on one side keeps the counts the other side
// made meanwhile; points never go below nothing by a merge, as an undo never takes them
// there. A count edited by hand is no event either: the other side's events land on top
// of it, on whichever side the check in each `Merged=` key shows it was made. Whatever
// else differs (a name, a goal, an option, a hand edit the checks cannot place) stays as
// the current file has it, and the copy's value is listed.

// What came from the other machine for one action.
struct MergedAction {
    std::string section;
    int counts = 0;
    int undos = 0;
    int resets = 0;
    int others = 0;
    // The sum of the point differences added.
    std::int64_t points = 0;
};

// A value the copy holds otherwise than the merged file; nothing stands for a key (or,
// with an empty key, a whole section) that is missing on that side.
struct MergeDifference {
    std::string section;
    std::string key;
    std::optional<std::string> current;
    std::optional<std::string> copy;

    bool operator==(const MergeDifference&) const = default;
};

// Events the copy holds that no journal has any more (trimmed away, or a journal
// deleted): their changes cannot be added.
struct LostEvents {
    std::string machine;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

struct IniMerge {
    enum class Outcome {
        // The copy's events are in `bytes` (there may have been none to add).
        Merged,
        // The copy holds events of a machine whose journal has not arrived that far yet:
        // nothing was merged; try again once the sync tool has brought it.
        WaitForJournal,
    };
    Outcome outcome = Outcome::Merged;
    // The new INI bytes; the current bytes themselves when nothing changed.
    std::string bytes;
    bool changed = false;
    // The events the new file holds.
    VersionVector holds;
    // What was added, per action, in the order first met.
    std::vector<MergedAction> added;
    // The changes to the lifetime counters that were added.
    std::int64_t allClickCounter = 0;
    std::int64_t allPointCounter = 0;
    std::vector<MergeDifference> differences;
    std::vector<LostEvents> lost;
    // Events of actions whose section the current file no longer has: their lifetime
    // counters were added, their points not (the section stays gone).
    std::vector<MergedAction> withoutSection;
};

using Journals = std::map<std::string, JournalContents>;

// Merges `copy` into `current` (INI bytes; `settingsSection` names the settings
// section). Merging the same copy again changes nothing.
IniMerge MergeIniCopy(std::string_view current, std::string_view copy,
                      const std::string& settingsSection, const Journals& journals);

// Adds to `current` the events of `machine`'s own journal it lacks: those whose INI
// commit a kill prevented, or that were in a version of the file the sync tool
// replaced. Run under the commit lock before numbering a new event.
IniMerge CatchUpOwnJournal(std::string_view current, const std::string& settingsSection,
                           const std::string& machine, const Journals& journals);

// The history log of both: every line of each, once, in the order of their times; a
// line both hold (the history before the machines parted) stays one line. A line
// without a readable time keeps its place after the line before it.
std::string MergeLogCopy(std::string_view current, std::string_view copy);
