#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/settings.h"
#include "model/slots.h"
#include "os/file_io.h"
#include "service/ini_keys.h"
#include "service/journal.h"
#include "service/merge_on_disk.h"

class IniBatch;
class SharedFolder;

// The INI file shared with the user's editor, a sync tool and other processes of ours,
// and the state this process keeps of it (a Settings and the ten slots).
//
// The file is the truth. The store remembers the identity of the version it last read
// or wrote and the state that version held (the base), and:
// - Refresh: one stat; when the file is another version, reads it and takes its values
//   as the state, so an edit made outside shows at once. Changes a failed commit still
//   owes are laid over the new values, not lost.
// - Commit(action): takes our commit lock, reads the file again under it, takes its
//   values as above, runs `action` on the state, and writes into those fresh bytes
//   exactly the keys whose values the state now holds differently from the base (and
//   only where the file does not already read so). Just before the rename the file's
//   identity is checked once more; when a writer that takes no lock replaced it
//   meanwhile, everything runs again on the new bytes (a few times, then the usual write
//   error). So two writers never lose each other's counts, and nothing edited outside is
//   reverted.
//
// In a folder shared with other machines (see SharedFolder) every commit also merges the
// sync tool's conflict copies and this machine's own journaled events into the bytes it
// read before the action runs, and journals the action's changes of the counts before the
// file is replaced. Then the counts are never laid over as owed differences: they come
// from the events alone, so a retried commit holds exactly what the bytes it lands on
// hold plus the events it adds, and claims nothing else.
//
// A file that disappears (or is emptied) during the run is not taken as a first run:
// the state stays, and the next commit writes the last bytes read plus the action, so
// every action, foreign section and comment comes back.
class IniStore {
public:
    IniStore(Settings& settings, RewardSlots& slots, std::string iniFile, std::string sectionName);

    const std::string& FileName() const { return m_file; }

    // Reads the file and takes its values as the state: the settings keys and the
    // slots named by the Plaudex0n keys. A missing file gives the first run's values.
    void Load();
    // Whether Load found a file.
    bool FileFoundAtLoad() const { return m_foundAtLoad; }
    // Whether the store holds a version of the file from this run (read or written),
    // which the next commit writes again should the file be gone.
    bool KnowsTheFile() const { return m_haveBytes; }
    // Why the file Load found could not be read (not a regular file, no permission);
    // empty when it was read or there was none. The state then holds the first run's
    // values, and a commit refuses to write.
    const std::string& LoadError() const { return m_loadError; }

    // Takes the file's values when it is another version than the one last read or
    // written; true when the state was read again. In a shared folder a look that finds
    // a conflict copy, this machine's events the file lacks or a hand edit commits the
    // merge at once. Reading errors are left for the next commit to report.
    bool Refresh();

    // Runs `action` (it may be empty) on the state and commits what the state then holds
    // differently from the file, under our lock. Throws IniWriteError naming the
    // file when it cannot be written; the state then keeps the action, and the next
    // commit writes it too.
    void Commit(const std::function<void()>& action = {});

    // Runs every commit through `folder` (which outlives the store).
    void ShareThrough(SharedFolder* folder) { m_shared = folder; }
    // Whether the last commit put its events into the journal: they then reach the file
    // sooner or later, even when that commit threw.
    bool LastCommitJournaled() const { return m_lastCommitJournaled; }
    // What the shared folder had to tell since the last call.
    std::vector<CopyMerge> TakeNews();
    // The change a failed commit left in the state was taken back out of it by the caller:
    // its events are not to be journaled later either.
    void ForgetUnjournaled();
    // The history line (UTF-8, no line end) of the action running in this commit: the
    // journal carries it with the action's event, and once the file is saved it is
    // appended through `WriteHistoryThrough`'s writer while the lock is still held, so no
    // merge of ours, in this process or another, ever sees the change without its line.
    void WillWriteHistoryLine(std::string line) { m_historyLine = std::move(line); }
    void WriteHistoryThrough(std::function<void(const std::string& line)> append) {
        m_appendHistory = std::move(append);
    }
    // Whether the last commit appended its action's history line (or tried: then the
    // failure is here, HistoryWriteError).
    bool HistoryLineTaken() const { return m_historyTaken; }
    std::exception_ptr TakeHistoryFailure() { return std::exchange(m_historyFailure, nullptr); }
    // While a commit's action runs: the file as the commit found it under the lock, before
    // any merge (the last bytes read, when it was gone); null outside an action. For a
    // backup of the file as it was.
    const std::string* BytesReadByCommit() const { return m_bytesRead; }
    // Called by the action running in this commit when it puts values in place rather than
    // changing them by a count (a restore): its events are journaled as values set, which
    // a replay lays over the other machines' events as differences, never as counts or
    // undos of its own.
    void WillSetValues() { m_setsValues = true; }

private:
    // One key of the state, as its setting or slot field gives it.
    struct Entry {
        std::string section;
        // One of the program's own key names, which live as long as the program.
        std::string_view key;
        KeyValue kind = KeyValue::Text;
        KeyRole role = KeyRole::Choice;
        bool optional = false;
        bool counter = false;
        std::string text;
        std::int32_t number = 0;
        // What the key reads as when it is missing.
        std::string missingText;
        // The same key of the file: section and key alike, ASCII letters folded as the
        // file folds them.
        bool sameKeyAs(const Entry& other) const;
        // A count that the journal carries in a shared folder.
        bool journaled() const {
            return role == KeyRole::Points || role == KeyRole::LastCount ||
                   role == KeyRole::LifetimeTotal;
        }
    };
    // In the order the keys are written in a new section, one record per key.
    struct Entries {
        std::vector<Entry> list;
        // The record of `entry`'s key, or none. `at` is where it is looked first: two
        // snapshots of the same actions hold their keys in the same places, so finding
        // costs a comparison but where an action came or went.
        const Entry* find(const Entry& entry, std::size_t at) const;
    };

    Entries snapshot() const;
    // Whether any entry of `now` is missing from `base` or holds another value there.
    static bool differs(const Entries& now, const Entries& base);
    void loadFrom(IniBatch& ini);
    // Writes into `ini` every entry of `now` that differs from `base`. With
    // `additiveFrom` (the file's newer values), what a failed commit owes is merged with
    // what changed there meanwhile: a counter gets the owed difference added to the
    // file's value, an action's stamp of its last count stays the later of the two. With
    // `skipJournaled`, the counts the journal carries are left alone.
    void writeChanges(IniBatch& ini, const Entries& now, const Entries& base,
                      const Entries* additiveFrom, bool skipJournaled) const;
    // Takes `bytes` (the file's version `identity`, or what a merge made of it) as the
    // state unless the state holds them already; true when it took them. Owed changes
    // are laid over them; in a shared folder only those the journal does not carry.
    bool sync(const FileIdentity& identity, const std::string& fileBytes, const std::string& bytes,
              bool journal);
    void remember(const FileIdentity& identity, const std::string& fileBytes,
                  std::string stateBytes);
    // The events that turned `before` into the state now; `file` holds the values of
    // sections the state did not hold before.
    std::vector<JournalEvent> eventsSince(const Settings& before, const RewardSlots& slotsBefore,
                                          IniBatch& file) const;
    // The action's history line, once the file is saved and while the lock is held.
    void appendHistoryLine();

    Settings& m_settings;
    RewardSlots& m_slots;
    std::string m_file;
    std::string m_section;
    bool m_foundAtLoad = false;
    std::string m_loadError;
    // The version of the file last read or written, and the bytes the state was last
    // taken from or written as (a merge may have made them of the file's).
    FileIdentity m_identity;
    std::size_t m_fileHash = 0;
    std::size_t m_stateHash = 0;
    std::string m_lastBytes;
    bool m_haveBytes = false;
    Entries m_base;

    SharedFolder* m_shared = nullptr;
    // Events the state holds that a failed commit could not journal: the next commit
    // journals them first.
    std::vector<JournalEvent> m_unjournaled;
    bool m_lastCommitJournaled = false;
    std::string m_historyLine;
    const std::string* m_bytesRead = nullptr;
    bool m_setsValues = false;
    std::function<void(const std::string& line)> m_appendHistory;
    bool m_historyTaken = false;
    std::exception_ptr m_historyFailure;
};
