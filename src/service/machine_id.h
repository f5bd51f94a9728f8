#pragma once

#include <cstdint>
#include <optional>
#include <string>

// This machine's name in the journals: 16 random lowercase hex digits, made once and kept
// in the machine-bound folder (MachineStateFolder) in a file named after a hash of this
// host (HostIdentity): a home folder copied to another machine, or a state folder a sync
// tool shares, carries the file along, but the other host looks for another file and
// makes a name of its own. The folder also remembers the last event this machine
// appended to each journal, so a journal that holds events this machine never wrote tells
// that two machines carry one name (a disk image copied whole), and this one takes a new.

// Sixteen fresh random hex digits.
std::string NewMachineName();

// The name this host keeps in `folder`; when there is none (or it holds something that is
// not a name), a new one is made and put there atomically. Two processes starting at once
// agree: the first file to land wins and both read it back.
std::string LoadOrCreateMachineName(const std::string& folder);

// `collided` turned out to be another machine's name as well: a fresh one for this host,
// or the one another process of this host already took instead. Returns it.
std::string RenewMachineName(const std::string& folder, const std::string& collided);

// The last event this machine appended to the journal at `journalPath`: its number and a
// hash of its line.
struct AppendedLast {
    std::uint64_t seq = 0;
    std::string lineHash;
    bool operator==(const AppendedLast&) const = default;
};
std::optional<AppendedLast> LastAppended(const std::string& folder, const std::string& journalPath);
// Remembers it. Not synced to the disk: a record lost in a crash only makes the next
// append think the name is shared, and a new name costs nothing but a new journal.
void NoteAppended(const std::string& folder, const std::string& journalPath,
                  const AppendedLast& last);
