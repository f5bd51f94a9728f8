#pragma once

#include <optional>
#include <string>
#include <vector>

#include "os/file_io.h"
#include "service/merge.h"

// Merging the conflict copies a sync tool left in the folder, on the disk.

struct SyncFiles {
    std::string iniFile;
    // The history log; empty when there is none to look after.
    std::string logFile;
    // The INI's settings section (`plaudex`).
    std::string settingsSection;
    // This machine's name; with it, its own journal's events the INI lacks are added too.
    std::string machine;
};

// What became of one conflict copy.
struct CopyMerge {
    std::string copy;
    // Where the copy went (`plaudex.merged/…`); empty while it stays where it is.
    std::string movedTo;
    bool isLog = false;
    // For a copy of the INI: what its merge did.
    std::optional<IniMerge> ini;
    // Why the copy stays (a journal that has not arrived yet, a file that could not be
    // read or written); it is tried again next time.
    std::string problem;
};

struct SyncMergeReport {
    std::vector<CopyMerge> copies;
    // This machine's own events that the INI lacked, when there were any.
    std::optional<IniMerge> caughtUp;
};

// `<folder>/<stem>.merged` for the file at `path`: where merged copies are kept.
std::string MergedFolderFor(const std::string& path);

// For each conflict copy of the INI: merges it into the INI, commits that atomically,
// then moves the copy into `plaudex.merged/` (never deletes it). Then the same for the
// copies of the log. In this order a kill at any point leaves the files as before or as
// after each copy: a copy merged but not yet moved is merged again, which adds nothing.
// Takes the commit lock (std::system_error when it cannot).
SyncMergeReport MergeConflictCopies(const SyncFiles& files);
// The same for a caller that holds the commit lock already.
SyncMergeReport MergeConflictCopiesLocked(const SyncFiles& files);

// The cheap look before every menu and command: one stat of each folder a copy may
// appear in; true when one changed since the last look (and at the first), and a
// directory read may find a copy.
class ConflictCopyWatch {
public:
    explicit ConflictCopyWatch(SyncFiles files);
    bool folderChanged();

private:
    SyncFiles m_files;
    FileIdentity m_iniFolder;
    FileIdentity m_logFolder;
    bool m_looked = false;
};
