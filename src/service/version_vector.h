#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class IniBatch;

// Which journal events an INI file holds: for each machine, the number of its last event
// whose change is in the file; every earlier event of that machine is in it too. Kept in
// the settings section as `Merged=<machine>:<seq>,<machine>:<seq>` and written with each
// commit; a file without the key holds no event of any journal. After the machines the key
// carries the counts as our last write left them: the two lifetime counters
// (`=clicks/points`), each registered action's points with its slot and a tag of its name
// (`@0=13~1a2b`), and a check of all of them (`#` and eight hex digits, CountsCheck).
// Where the file no longer matches them, someone edited it by hand since, and by how much
// is known. Readers of earlier versions pass over all of these, as entries that name no
// machine.
using VersionVector = std::map<std::string, std::uint64_t>;

// True for a name a machine may carry: 1 to 64 ASCII letters, digits, '-' or '_' (it
// names the machine's journal file, so nothing that could leave the folder).
bool IsMachineName(std::string_view name);

// The vector a key's text says. Entries that do not read as `<machine>:<seq>` are
// skipped, a machine named twice keeps its larger number; junk never throws.
VersionVector ParseVersionVector(std::string_view text);

// The key's text: machines in byte order, the same bytes on every system. Machines at 0
// hold nothing and are left out.
std::string FormatVersionVector(const VersionVector& vector);

// `into` raised to hold everything `other` holds as well.
void RaiseVersionVector(VersionVector& into, const VersionVector& other);

// The event number `vector` holds for `machine`, 0 when none.
std::uint64_t EventsHeld(const VersionVector& vector, const std::string& machine);

// The vector of the settings section `section` of `ini`; empty when the key is missing.
VersionVector ReadVersionVector(IniBatch& ini, const std::string& section);
// Writes `vector` into the settings section with the check of the counts `ini` holds now,
// only when the key reads otherwise; so it comes after every other write of a commit.
void WriteVersionVector(IniBatch& ini, const std::string& section, const VersionVector& vector);

// After a commit of ours that changed counts or action names without an event (the
// registration form registering, renaming or deleting an action): the check made anew,
// so the change is not taken for a hand edit. A file without the key stays without it.
void RefreshCountsCheck(IniBatch& ini, const std::string& section);

// A check of the counts of `ini`: the two lifetime counters of the settings section
// `section` and the points of every registered action, as their texts stand.
std::uint32_t CountsCheck(IniBatch& ini, const std::string& section);
// Whether the counts of `ini` are still those its key's check was made of: true when the
// program wrote them last, false after a hand edit, nothing when the key has no check.
std::optional<bool> CountsAsWritten(IniBatch& ini, const std::string& section);

// The two lifetime counters as our last write left them, when the key says.
struct LifetimeTotals {
    std::int32_t clicks = 0;
    std::int32_t points = 0;
    bool operator==(const LifetimeTotals&) const = default;
};
std::optional<LifetimeTotals> TotalsAsWritten(IniBatch& ini, const std::string& section);

// The points of the action in slot `slot` as our last write left them, when the key says
// and the slot still names the same action; nothing else.
std::optional<std::int32_t> PointsAsWritten(IniBatch& ini, const std::string& section, int slot);
// The file's own lifetime counters.
LifetimeTotals TotalsOf(IniBatch& ini, const std::string& section);
