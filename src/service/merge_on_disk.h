#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/file_io.h"
#include "service/merge.h"

// The conflict copies a sync tool leaves in the folder, as files: found, read as the
// untrusted input they are, merged (the log here; the INI through the store's commit),
// then kept aside.

struct SyncFiles {
    std::string iniFile;
    // The history log; empty when there is none to look after.
    std::string logFile;
    // The INI's settings section (`plaudex`).
    std::string settingsSection;
};

// What became of one thing in the shared folder worth telling the person about.
struct CopyMerge {
    enum class Kind {
        // A conflict copy of the INI, merged (or left, with `problem`).
        IniCopy,
        // A conflict copy of the history log.
        LogCopy,
        // Something that arrived and was not read: a copy or a journal that is a link, no
        // regular file or too large; `problem` says which.
        Refused,
        // Lines of a journal that are no event, passed over; `problem` lists them.
        JournalLines,
        // Two machines carried one name (a journal held events this machine never wrote,
        // or the sync tool made a copy of a journal): this machine took a new one.
        NewMachineName,
    };
    Kind kind = Kind::IniCopy;
    // The copy (or journal) concerned.
    std::string copy;
    // Where the copy went (`plaudex.merged/…`); empty while it stays where it is.
    std::string movedTo;
    // For a copy of the INI: what its merge did.
    std::optional<IniMerge> ini;
    // Why the copy stays (a journal that has not arrived yet, a file that could not be
    // read or written), or what was refused; it is tried again next time.
    std::string problem;
    // The machine's new name, for NewMachineName.
    std::string machine;
};

// The largest copy of each kind that is read: far beyond what years of counting make,
// far below what would strain the machine.
inline constexpr std::uint64_t kIniCopyBytes = 32ull * 1024 * 1024;
inline constexpr std::uint64_t kLogCopyBytes = 64ull * 1024 * 1024;

// `<folder>/<stem>.merged` for the file at `path`: where merged copies are kept.
std::string MergedFolderFor(const std::string& path);

// The names of the conflict copies of the INI and of the log, from one listing of each
// folder (one for both when they share it).
struct FoundCopies {
    std::vector<std::string> ini;
    std::vector<std::string> log;
    // The INI's folder holds a temporary file of ours (maybe one a killed commit left).
    bool temporaries = false;
    bool any() const { return !ini.empty() || !log.empty(); }
};
FoundCopies FindCopiesOf(const SyncFiles& files);

// Moves `path` into `mergedFolder` under its own name, or with ".2", ".3" … before its
// extension when that name is taken there. The copy is never deleted; a merged folder
// that is a link is not used. Throws std::system_error.
std::string KeepAside(const std::string& path, const std::string& mergedFolder);

// Merges the copy of the log at `copyPath` (none when empty: the journals' lines alone)
// into `logFile` (see MergeLogVersions), reading both
// piece by piece and replacing the log atomically; again on fresh bytes when a line was
// appended meanwhile. False when the copy added nothing (no write). Throws
// std::system_error, naming the file, for a copy that may not be read (ForeignFile) or a
// log that cannot be written.
bool MergeLogFile(const std::string& logFile, const std::string& copyPath,
                  const JournaledLines& journaled = {});

// The cheap look before every menu and command: one stat of each folder a copy or a
// journal may appear in; true when one changed since the last look (and at the first), and a
// directory read may find a copy.
class ConflictCopyWatch {
public:
    explicit ConflictCopyWatch(SyncFiles files);
    bool folderChanged();

private:
    SyncFiles m_files;
    FileIdentity m_iniFolder;
    FileIdentity m_logFolder;
    FileIdentity m_journalFolder;
    bool m_looked = false;
};
