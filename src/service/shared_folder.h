#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "service/journal.h"
#include "service/merge.h"
#include "service/merge_on_disk.h"

class IniBatch;

// Whether the folder of the INI is shared with other machines by a sync tool: its
// marker (Syncthing's `.stfolder`, Dropbox's `.dropbox`, the log of Nextcloud's or
// ownCloud's client) in the folder or above it, looked for along the folder's real path
// (a link into the synced folder counts), or on Windows a folder the system names as
// OneDrive's or Google Drive's. A few stats; asked once per process.
bool FolderMarkedShared(const std::string& iniFile);

// The INI's folder as a sync tool shares it with other machines: this machine's journal,
// the other machines' journals and the conflict copies the tool leaves. The INI store
// runs every commit through it, under the commit lock, so that a merge is a commit like
// any other (one writer of the INI, the same re-reading and retries):
//   prepare: the bytes just read, with this machine's hand edits journaled, every
//            conflict copy merged in and this machine's own events caught up;
//   record:  the action's events appended to this machine's journal;
//   finish:  once the INI landed, the merged copies kept aside, the log's copies merged,
//            stale temporary files of ours removed.
// What arrives from elsewhere is untrusted input: no link is followed, sizes are bounded,
// a bad line is passed over, and each is said once.
class SharedFolder {
public:
    // `machineFolder`: where this machine keeps its name, outside every synced folder.
    SharedFolder(SyncFiles files, std::string machineFolder);

    // Whether this machine keeps its journal beside the INI: the folder is marked shared,
    // the journal folder is there, or `ini` carries the `Merged=` key.
    bool journalKept(IniBatch& ini);

    // The cheap look of every menu and command: true when the INI's folder (or the log's)
    // changed since the last look, so a copy may have arrived.
    bool folderChanged() { return m_watch.folderChanged(); }

    struct Prepared {
        std::string bytes;
        // `bytes` differ from what was read.
        bool changed = false;
        // This machine journals the commit's events.
        bool journal = false;
        // The conflict copies merged into `bytes`, to keep aside once they are committed.
        std::vector<CopyMerge> merged;
        // What the folders held when the commit began.
        FoundCopies found;
        // The newest event `bytes` hold: the next event of this machine is made no earlier,
        // so the order of events never goes against the order this machine saw them.
        std::int64_t newestUtc = INT64_MIN;
        std::string newestMachine;
        // The journals as this commit read them (the folder's own, kept between commits).
        JournalSet* journals = nullptr;
        // The lines of a first conflict merged by its logs, as journaled lines.
        JournaledLines linesApart;
    };
    // Under the commit lock. `exists`: the INI is there (copies need one to merge into).
    // May append hand edits to this machine's journal. Throws std::system_error when the
    // journal cannot be written.
    Prepared prepare(const std::string& bytes, bool exists);

    // Appends `events` to this machine's journal under the commit lock, numbered after
    // what `ini` holds of this machine, made now (or just after the newest event held),
    // and writes the `Merged=` key of `ini`. On the disk when this returns; throws
    // std::system_error when the journal cannot be written.
    void record(std::vector<JournalEvent> events, IniBatch& ini, Prepared& prepared);

    // After the commit of `prepared`'s bytes landed, still under the lock.
    void finish(Prepared& prepared);

    // Whether a look at `bytes` (without the lock) finds work for a commit: a conflict
    // copy, this machine's events the file lacks, a hand edit.
    bool needsCommit(const std::string& bytes);

    // What is worth telling since the last call, each once per process.
    std::vector<CopyMerge> takeNews();

    // This machine's name, made when first needed.
    const std::string& machine();

private:
    void tell(CopyMerge news);
    void tellJournalNotes(const JournalSet& set);
    void appendOwn(std::vector<JournalEvent> events, std::uint64_t heldByIni, JournalSet& set);
    void checkOwnJournal(const JournalSet& set);
    // A first conflict merged by what the two logs tell (ReadLogsApart); nothing when they
    // cannot tell it whole.
    // Their lines go into `lines`, for the log's merge.
    std::optional<IniMerge> firstConflictByLogs(const std::string& bytes, const std::string& copy,
                                                const FoundCopies& copies,
                                                JournaledLines& lines) const;
    // The newest event `bytes` hold, into `prepared` when it is newer than what is there.
    void newestHeld(Prepared& prepared, const std::string& bytes) const;
    // When this machine's next event is made: now, or just after the newest event held.
    std::string timeAfter(const Prepared& prepared);
    // What the other machines' journals held when the log was last checked against them,
    // kept in this machine's folder so that every process knows it; the log is checked
    // again once they hold more (events that arrived after a log merge took place).
    std::string logCheckPath() const;
    std::string othersJournaled() const;
    bool logBehindJournals() const;
    void noteLogChecked();

    SyncFiles m_files;
    std::string m_machineFolder;
    std::string m_journalFolder;
    std::string m_machine;
    std::optional<bool> m_marked;
    ConflictCopyWatch m_watch;
    std::vector<CopyMerge> m_news;
    std::vector<std::string> m_told;
    // The journals as the last commit read them, and which version of each file that was.
    JournalSet m_journals;
    std::map<std::string, FileIdentity> m_journalVersions;
    // What logCheckPath() holds, as this process last read or wrote it.
    mutable std::optional<std::string> m_logChecked;
};
