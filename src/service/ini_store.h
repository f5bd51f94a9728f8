#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/settings.h"
#include "model/slots.h"
#include "os/file_io.h"
#include "service/ini_keys.h"

class IniBatch;

// Whether a sync tool's marker (Syncthing's `.stfolder`, Dropbox's `.dropbox`, the log of
// Nextcloud's or ownCloud's client) sits in the INI's folder or one above it: the folder
// is shared with other machines. A few stats; asked once per process.
bool FolderMarkedShared(const std::string& iniFile);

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
//   meanwhile, the state goes back to before the action and everything runs again on
//   the new bytes (a few times, then the usual write error). So two writers never lose
//   each other's counts, and nothing edited outside is reverted.
//
// A file that disappears (or is emptied) during the run is not taken as a first run:
// the state stays, and the next commit writes the last bytes read plus the action, so
// every action, foreign section and comment comes back.
//
// A process without a form uses it the same way: load, then Commit with the command
// as the action (see LoadAll and SaveAll for the run's one store).
class IniStore {
public:
    IniStore(Settings& settings, RewardSlots& slots, std::string iniFile, std::string sectionName);

    const std::string& FileName() const { return m_file; }

    // Reads the file and takes its values as the state: the settings keys and the
    // slots named by the Plaudex0n keys. A missing file gives the first run's values.
    void Load();
    // Whether Load found a file.
    bool FileFoundAtLoad() const { return m_foundAtLoad; }
    // Why the file Load found could not be read (not a regular file, no permission);
    // empty when it was read or there was none. The state then holds the first run's
    // values, and a commit refuses to write.
    const std::string& LoadError() const { return m_loadError; }

    // Takes the file's values when it is another version than the one last read or
    // written; true when the state was read again. Reading errors are left for the
    // next commit to report.
    bool Refresh();

    // Runs `action` (it may be empty) on the state and commits what the state then holds
    // differently from the file, under our lock. Throws IniWriteError naming the
    // file when it cannot be written; the state then keeps the action, and the next
    // commit writes it too.
    void Commit(const std::function<void()>& action = {});

    // Keeps this machine's journal beside the file once the folder shows it is shared
    // (see JournalWanted): every commit whose action changes points appends its event
    // there before the file is replaced, and says so in the `Merged=` key. `machine`
    // gives this machine's name when first needed; it may throw, and the commit then
    // fails as any other save would.
    void KeepJournal(std::function<std::string()> machine, bool folderMarkedShared);
    // Runs under the commit lock before each commit's read: the merge of conflict copies.
    void RunUnderLock(std::function<void()> task) { m_underLock = std::move(task); }
    // Whether the last commit put an event into the journal: it then reaches the file
    // sooner or later, even when that commit threw.
    bool LastCommitJournaled() const { return m_lastCommitJournaled; }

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
        // The same key of the file: section and key alike, ASCII letters folded as the
        // file folds them.
        bool sameKeyAs(const Entry& other) const;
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
    // file's value, an action's stamp of its last count stays the later of the two.
    void writeChanges(IniBatch& ini, const Entries& now, const Entries& base,
                      const Entries* additiveFrom) const;
    // Takes the values of `contents` unless it is the version last seen; true when it
    // took them.
    bool sync(const FileContents& contents);
    bool sameVersion(const FileContents& contents) const;
    void remember(const FileIdentity& identity, std::string bytes);

    Settings& m_settings;
    RewardSlots& m_slots;
    std::string m_file;
    std::string m_section;
    bool m_foundAtLoad = false;
    std::string m_loadError;
    // The version last read or written, its bytes, and the state it held.
    FileIdentity m_identity;
    std::size_t m_hash = 0;
    std::string m_lastBytes;
    bool m_haveBytes = false;
    Entries m_base;

    bool journalWanted(IniBatch& ini) const;
    // Appends the events of the action that turned `before` into the state now and
    // writes `Merged=`; true when there was one.
    bool recordEvents(IniBatch& ini, const Settings& before, const RewardSlots& slotsBefore);

    std::function<std::string()> m_machineName;
    std::string m_machine;
    bool m_folderMarkedShared = false;
    std::function<void()> m_underLock;
    bool m_lastCommitJournaled = false;
};
