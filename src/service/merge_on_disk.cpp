/*
 * Finds copies of the INI and the log by listing their folders, merges a log copy into the log on
 * disk, and moves a copy into a side folder. The functions share no state and do not call one
 * another, so the caller sets the order: merging leaves the copy in place, and it may be moved
 * aside only afterwards, since the merge opens it by its path. Only the watch remembers anything
 * between calls, namely how the folders looked last time. Failures of merging and moving leave as
 * exceptions.
 */
#include "service/merge_on_disk.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <system_error>

#include "os/file_io.h"
#include "os/sync_files.h"
#include "service/conflict_names.h"

namespace {

// A writer that takes no lock of ours (our own history line, which is appended after the
// commit) may change the log between our read and our rename; we start again on its
// bytes, a few times.
constexpr int kAttempts = 5;

}  // namespace

// Only the last extension is dropped: `a.b.ini` gives `a.b.merged`. A name whose only dot leads,
// such as `.ini`, is kept whole and gives `.ini.merged`, as its stem would otherwise be empty.
std::string MergedFolderFor(const std::string& path) {
    const std::string name = FileNameOfPath(path);
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return JoinPath(FolderOfPath(path), stem + ".merged");
}

FoundCopies FindCopiesOf(const SyncFiles& files) {
    FoundCopies found;
    const std::string iniFolder = FolderOfPath(files.iniFile);
    const std::vector<std::string> names = ListFolder(iniFolder);
    found.ini = FindConflictCopiesAmong(names, iniFolder, FileNameOfPath(files.iniFile),
                                        files.settingsSection);
    // The dot at the end keeps longer names out: for `plaudex.ini`, `.plaudex.ini.x.tmp` matches
    // but `.plaudex.ini2.tmp` does not.
    const std::string temporary = "." + FileNameOfPath(files.iniFile) + ".";
    found.temporaries = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return name.starts_with(temporary) && name.ends_with(".tmp");
    });
    if (!files.logFile.empty()) {
        const std::string logFolder = FolderOfPath(files.logFile);
        found.log = FindConflictCopiesAmong(logFolder == iniFolder ? names : ListFolder(logFolder),
                                            logFolder, FileNameOfPath(files.logFile),
                                            files.settingsSection);
    }
    return found;
}

std::string KeepAside(const std::string& path, const std::string& mergedFolder) {
    // Checked before the folder is made or used, because a move through a link would put the copy
    // wherever the link points.
    if (IsSymbolicLink(mergedFolder)) {
        throw std::system_error(std::make_error_code(std::errc::too_many_symbolic_link_levels),
                                mergedFolder + " is a symbolic link; the copy stays where it is");
    }
    MakeFolders(mergedFolder);
    const std::string name = FileNameOfPath(path);
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    // For `a.ini` the names tried are `a.ini`, `a.2.ini`, `a.3.ini` and so on up to `a.999.ini`;
    // after that it throws and the copy has not moved.
    for (int n = 1; n < 1000; ++n) {
        const std::string target =
            JoinPath(mergedFolder, n == 1 ? name : stem + "." + std::to_string(n) + extension);
        // The move itself finds out whether the name is free, so no other process can take it
        // between a check and the move. False leads on to the next number.
        if (MoveWithoutReplacing(path, target)) {
            return target;
        }
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists),
                            "no free name in " + mergedFolder + " for " + name);
}

bool MergeLogFile(const std::string& logFile, const std::string& copyPath,
                  const JournaledLines& journaled) {
    // Always throws, so the code after a call to it may count on an open copy.
    const auto refuse = [&](const ForeignFile& copy) {
        throw std::system_error(
            std::make_error_code(std::errc::invalid_argument),
            copyPath + " is " + ForeignRefusalText(copy.refusal(), kLogCopyBytes));
    };
    // Tried once up front, so that a copy that may not be read is refused before the log is looked
    // at or a writer is made.
    if (!copyPath.empty()) {
        if (const ForeignFile copy(copyPath, kLogCopyBytes); !copy.open()) {
            refuse(copy);
        }
    }
    // Has no end condition: it is left by a return or an exception, at the latest when the commit
    // of attempt 5 fails.
    for (int attempt = 1;; ++attempt) {
        // Taken before the first read. Taken later, it would already include a line appended after
        // that read, and the commit would replace the log without that line.
        const FileIdentity before = IdentifyFile(logFile);
        // Each side is read twice: once to count its lines, once to merge them.
        std::vector<std::unique_ptr<ForeignFile>> copies;
        // The readers handed out hold bare pointers, so these lists must keep each opened file
        // alive until the merge is over.
        std::vector<std::unique_ptr<std::FILE, int (*)(std::FILE*)>> currents;
        OpenLog openCopy = [&]() -> ReadSome {
            copies.push_back(std::make_unique<ForeignFile>(copyPath, kLogCopyBytes));
            ForeignFile* copy = copies.back().get();
            if (!copy->open()) {
                refuse(*copy);
            }
            return [copy](char* buffer, std::size_t count) { return copy->read(buffer, count); };
        };
        const OpenLog openCurrent = [&]() -> ReadSome {
            // A log that does not exist yet is held as null and reads as empty; `unique_ptr` does
            // not call `fclose` on null.
            currents.emplace_back(before.exists ? OpenForReading(logFile) : nullptr, &std::fclose);
            std::FILE* file = currents.back().get();
            if (before.exists && file == nullptr) {
                throw std::system_error(errno, std::generic_category(), "cannot read " + logFile);
            }
            return [file, logFile](char* buffer, std::size_t count) {
                if (file == nullptr) {
                    return std::size_t{0};
                }
                const std::size_t got = std::fread(buffer, 1, count, file);
                // `fread` gives 0 both at the end and on an error. Without this test a failed read
                // would pass for the end of the log, and the merged log would lose the rest.
                if (got == 0 && std::ferror(file)) {
                    throw std::system_error(EIO, std::generic_category(), "cannot read " + logFile);
                }
                return got;
            };
        };
        if (copyPath.empty()) {
            openCopy = nullptr;
        }
        AtomicFileWriter out(logFile, LinkRule::FollowOwned);
        const bool changed = MergeLogVersions(openCurrent, openCopy, journaled,
                                              [&](std::string_view bytes) { out.write(bytes); });
        // Closed before the replace and the move: Windows renames no file that is open.
        currents.clear();
        copies.clear();
        if (!changed) {
            return false;
        }
        try {
            // Only a log that changed since `before` leads to another round; any other failure
            // goes straight to the caller.
            out.commit(before.exists ? &before : nullptr);
            return true;
        } catch (const FileChangedMeanwhile&) {
            // A line appended meanwhile: merge again with it.
            if (attempt == kAttempts) {
                throw;
            }
        }
    }
}

ConflictCopyWatch::ConflictCopyWatch(SyncFiles files) : m_files(std::move(files)) {}

bool ConflictCopyWatch::folderChanged() {
    const std::string iniFolder = FolderOfPath(m_files.iniFile);
    const FileIdentity ini = IdentifyFile(iniFolder);
    // The log's folder is most often the INI's: looked at once then.
    const std::string logFolder = m_files.logFile.empty() ? "" : FolderOfPath(m_files.logFile);
    const FileIdentity log = logFolder.empty()        ? FileIdentity{}
                             : logFolder == iniFolder ? ini
                                                      : IdentifyFile(logFolder);
    // Another machine's journal arrives in a folder of its own, at times without the INI.
    const FileIdentity journals = IdentifyFile(JournalFolderFor(m_files.iniFile));
    // A folder's time may keep whole seconds only; then every look reads it.
    const bool changed = !m_looked || ini != m_iniFolder || log != m_logFolder ||
                         journals != m_journalFolder || ini.coarseTime || log.coarseTime ||
                         journals.coarseTime;
    // Stored whatever the answer, so a change is reported once: a caller that gets true must look
    // at the folders then, as the next call may say false.
    m_iniFolder = ini;
    m_logFolder = log;
    m_journalFolder = journals;
    m_looked = true;
    return changed;
}
