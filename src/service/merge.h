#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/journal.h"
#include "service/log_merge.h"
#include "service/version_vector.h"

// Merging the versions of the INI that machines made apart, as a function of the set of
// their events. The counts a merge gives are what one machine would hold had it made
// every change itself, in the order the changes were made (by their UTC time, then the
// machine's name, then its number), by one machine's arithmetic: a count adds its
// points, an undo takes them off but never below nothing, a reset sets nothing, a hand
// edit adds what it changed. So it does not matter which version the sync tool kept, in
// which order copies arrive, or how often one is merged: every count made anywhere is in
// the points and both lifetime counters exactly once.
//
// The events come from the machines' journals; each version's `Merged=` key says which it
// holds. A hand edit of a version is found by the key's check and taken in as an event
// of the machine that saw it, marked with the version it was seen in (CopyTag), so that
// it counts once however often, and by however many machines, that version is merged.
// Where the journals cannot tell the whole story (events that left every journal, lines
// of earlier versions without an action's points), the events a version lacks are added
// to it as differences instead. Whatever else differs (a name, a goal, an option) stays
// as the current file has it, and the copy's value is listed.

// What came from the other version for one action.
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

// Events a version holds that no journal has any more (trimmed away, a journal deleted,
// a line that no longer reads): their changes cannot be added.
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
        // The copy holds hand edits the journal does not have yet: append `editsToJournal`
        // to this machine's journal, then merge again.
        JournalEditsFirst,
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
    // Actions whose events could only be added as differences (see above).
    std::vector<std::string> addedAsDifferences;
    // Everything the copy held beyond the current file came from this machine: the copy
    // is this machine's own earlier version.
    bool ownVersion = false;
    // For JournalEditsFirst.
    std::vector<JournalEvent> editsToJournal;
};

using Journals = std::map<std::string, JournalContents>;

// One event laid on an action's points and last count, by one machine's arithmetic.
void ReplayEvent(std::int32_t& points, std::string& stamp, const JournalEvent& event);

// Which version of a file a hand edit was seen in: 16 hex digits of a hash of its bytes.
std::string CopyTag(std::string_view bytes);

// Merges `copy` into `current` (INI bytes; `settingsSection` names the settings section)
// together with the events of `machine`'s own journal that `current` lacks. Merging the
// same copy again changes nothing.
IniMerge MergeIniCopy(std::string_view current, std::string_view copy,
                      const std::string& settingsSection, const Journals& journals,
                      const std::string& machine);

// Events of stand-in machines (a first conflict's two logs, read as events since the two
// versions parted) and which each version holds.
struct EventsApart {
    Journals journals;
    VersionVector current;
    VersionVector copy;
};
// Merges `copy` into `current` by `apart`'s events alone, writing no `Merged=` key; nothing
// unless they explain every count of both versions (each version's points, last counts
// and lifetime counters as its events make them), so that nothing is guessed.
std::optional<IniMerge> MergeIniCopyByEvents(std::string_view current, std::string_view copy,
                                             const std::string& settingsSection,
                                             const EventsApart& apart);

// Adds to `current` the events of `machine`'s own journal it lacks: those whose INI
// commit a kill or a failed save prevented, or that were in a version of the file the
// sync tool replaced. Run under the commit lock before numbering a new event.
IniMerge CatchUpOwnJournal(std::string_view current, const std::string& settingsSection,
                           const std::string& machine, const Journals& journals);

// The hand edits `current` holds that no event explains (its `Merged=` key's check and
// counters say whether there are any): one event for each action whose points or last
// count were edited and one for the lifetime counters, to be journaled by the machine
// that sees them before anything else is merged. Empty when there are none, or when the
// journals cannot tell what the counts were before (an edit then stays as it is).
std::vector<JournalEvent> HandEditsOf(std::string_view current, const std::string& settingsSection,
                                      const Journals& journals, const std::string& machine);

// The history lines (CP932) that `events` wrote: whole where the journal carries them,
// else, for counts and undos of earlier versions, their start up to the name's bracket.
JournaledLines LogLinesOf(const std::vector<JournalEvent>& events);

// The history logs of both (see MergeLogVersions); `current` first where two lines are
// alike in time. `journaled` (LogLinesOf of every journaled change) tells how many changes
// wrote each line, so two machines that wrote the same line alike keep two.
std::string MergeLogCopy(std::string_view current, std::string_view copy,
                         const JournaledLines& journaled = {});
