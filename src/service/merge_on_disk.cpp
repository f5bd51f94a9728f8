/*
 * Folds conflict copies of the INI and of the history log into the files in use, then moves each
 * copy into a `.merged` folder. Both kinds take the same path: find the copies, read one, merge
 * its bytes with a fresh read of the current file, replace that file only if it is still the one
 * that was read, and move the copy last. A failure is written into that copy's `problem`, so the
 * next copy still gets its turn. The work expects the commit lock to be held, which
 * MergeConflictCopies takes for callers that lack it. ConflictCopyWatch keeps what it last saw of
 * the folders, to tell cheaply whether a search is worthwhile.
 */
#include "service/merge_on_disk.h"

#include <memory>
#include <system_error>

#include "os/file_io.h"
#include "os/sync_files.h"
#include "service/conflict_names.h"

namespace {

// A writer that takes no lock of ours may replace a file between our read and our
// rename; we start again on its bytes, a few times.
constexpr int kAttempts = 5;

// Moves `path` into the merged folder under its own name, or with ".2", ".3" … before
// its extension when that name is taken there. The copy is never deleted.
std::string keepAside(const std::string& path, const std::string& mergedFolder) {
    // The first copy ever kept has no folder to go to yet.
    MakeFolders(mergedFolder);
    const std::string name = FileNameOfPath(path);
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    // For a copy named `a.b.ini` the names tried are `a.b.ini`, `a.b.2.ini`, `a.b.3.ini` and so on
    // up to 999; a name without a dot gets the number at its end.
    for (int n = 1; n < 1000; ++n) {
        const std::string target =
            JoinPath(mergedFolder, n == 1 ? name : stem + "." + std::to_string(n) + extension);
        // The move itself tells whether the name is taken, so no file can slip in between a check
        // and the move.
        if (MoveWithoutReplacing(path, target)) {
            return target;
        }
    }
    // Both callers catch this and put the text in `problem`. The current file has been committed
    // by then, and the copy stays in its folder.
    throw std::system_error(std::make_error_code(std::errc::file_exists),
                            "no free name in " + mergedFolder + " for " + name);
}

// Reads the INI, runs `merge` on its bytes and commits what it gives, again on fresh
// bytes when the file changed meanwhile.
template <typename Merge>
IniMerge commitMerge(const std::string& iniFile, Merge merge) {
    // The loop has no bound of its own: it ends by a return, or by the rethrow on attempt
    // kAttempts. `merge` may run once per attempt, so it must depend only on the bytes it is given
    // and keep nothing from an earlier run.
    for (int attempt = 1;; ++attempt) {
        const FileContents current = ReadWholeFile(iniFile);
        if (!current.readable) {
            throw std::system_error(current.error, std::generic_category(),
                                    "cannot read " + iniFile);
        }
        IniMerge result = merge(current.bytes);
        // Nothing is written while a journal is awaited or when the merge adds nothing, so the INI
        // is not replaced by identical bytes.
        if (result.outcome != IniMerge::Outcome::Merged || !result.changed) {
            return result;
        }
        try {
            // The identity taken with the read ties the commit to those bytes: if another writer
            // has replaced the file since, this throws and its changes are merged in on the next
            // round instead of being overwritten.
            ReplaceFileAtomically(iniFile, {result.bytes}, LinkRule::FollowOwned,
                                  &current.identity);
            return result;
        } catch (const FileChangedMeanwhile&) {
            if (attempt == kAttempts) {
                throw;
            }
        }
    }
}

void mergeIniCopies(const SyncFiles& files, SyncMergeReport& report) {
    const std::string folder = FolderOfPath(files.iniFile);
    const std::vector<std::string> copies =
        FindConflictCopies(folder, FileNameOfPath(files.iniFile), files.settingsSection);
    // Without a machine name there is no own journal to catch up from, so with no copies either
    // the journals need not be read.
    if (copies.empty() && files.machine.empty()) {
        return;
    }
    // One reading of the journals serves every copy and the catch-up below. The INI, in contrast,
    // is read again for each copy, so the second copy merges into the result of the first.
    const Journals journals = ReadJournals(JournalFolderFor(files.iniFile));
    for (const std::string& name : copies) {
        CopyMerge outcome;
        outcome.copy = JoinPath(folder, name);
        try {
            if (!IsRegularFile(files.iniFile)) {
                // Nothing to merge into; the copy is all there is and stays as it is.
                outcome.problem = "no " + files.iniFile + " to merge into";
                report.copies.push_back(std::move(outcome));
                continue;
            }
            const FileContents copy = ReadWholeFile(outcome.copy);
            if (!copy.exists) {
                // No entry goes into the report for it, as there is neither a result nor a problem
                // to tell.
                continue;  // taken away meanwhile
            }
            if (!copy.readable) {
                throw std::system_error(copy.error, std::generic_category(),
                                        "cannot read " + outcome.copy);
            }
            // `ini` is filled as soon as the merge returns, so it may hold a value even when the
            // copy then stays, either waiting for a journal or because the move failed.
            outcome.ini = commitMerge(files.iniFile, [&](const std::string& current) {
                return MergeIniCopy(current, copy.bytes, files.settingsSection, journals);
            });
            if (outcome.ini->outcome == IniMerge::Outcome::WaitForJournal) {
                outcome.problem = "a journal in " + JournalFolderFor(files.iniFile) +
                                  " has not yet arrived as far as " + outcome.copy + " reaches";
            } else {
                outcome.movedTo = keepAside(outcome.copy, MergedFolderFor(files.iniFile));
            }
        } catch (const std::exception& e) {
            outcome.problem = e.what();
        }
        report.copies.push_back(std::move(outcome));
    }
    // This comes after the copies, since a copy may itself bring back events of this machine; only
    // what is still lacking then counts as caught up.
    if (!files.machine.empty() && IsRegularFile(files.iniFile)) {
        IniMerge caughtUp = commitMerge(files.iniFile, [&](const std::string& current) {
            return CatchUpOwnJournal(current, files.settingsSection, files.machine, journals);
        });
        if (caughtUp.changed) {
            report.caughtUp = std::move(caughtUp);
        }
    }
}

void mergeLogCopies(const SyncFiles& files, SyncMergeReport& report) {
    if (files.logFile.empty()) {
        return;
    }
    const std::string folder = FolderOfPath(files.logFile);
    for (const std::string& name :
         FindConflictCopies(folder, FileNameOfPath(files.logFile), files.settingsSection)) {
        CopyMerge outcome;
        outcome.copy = JoinPath(folder, name);
        outcome.isLog = true;
        try {
            const FileContents copy = ReadWholeFile(outcome.copy);
            if (!copy.exists) {
                continue;
            }
            if (!copy.readable) {
                throw std::system_error(copy.error, std::generic_category(),
                                        "cannot read " + outcome.copy);
            }
            // The same optimistic loop as commitMerge, written out here because the log merge
            // gives plain text with no outcome or `changed` flag; equal bytes stand for "nothing
            // to add".
            for (int attempt = 1;; ++attempt) {
                const FileContents current = ReadWholeFile(files.logFile);
                if (!current.readable) {
                    throw std::system_error(current.error, std::generic_category(),
                                            "cannot read " + files.logFile);
                }
                const std::string merged = MergeLogCopy(current.bytes, copy.bytes);
                // Equal bytes alone are not enough: an absent log and an empty merge are equal
                // too, and that case goes on to the write.
                if (merged == current.bytes && current.exists) {
                    break;
                }
                try {
                    ReplaceFileAtomically(files.logFile, {merged}, LinkRule::FollowOwned,
                                          &current.identity);
                    break;
                } catch (const FileChangedMeanwhile&) {
                    // A line appended meanwhile: merge again with it.
                    if (attempt == kAttempts) {
                        // The catch around the whole copy receives this, so the copy stays where
                        // it is and the next one is tried.
                        throw;
                    }
                }
            }
            outcome.movedTo = keepAside(outcome.copy, MergedFolderFor(files.logFile));
        } catch (const std::exception& e) {
            outcome.problem = e.what();
        }
        report.copies.push_back(std::move(outcome));
    }
}

}  // namespace

// `x/plaudex.ini` gives `x/plaudex.merged`, and so does `x/plaudex.log`, so the two may share a
// folder; keepAside numbers names that meet there. A name whose only dot comes first, like `.ini`,
// is kept whole and gives `.ini.merged`.
std::string MergedFolderFor(const std::string& path) {
    const std::string name = FileNameOfPath(path);
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return JoinPath(FolderOfPath(path), stem + ".merged");
}

SyncMergeReport MergeConflictCopiesLocked(const SyncFiles& files) {
    SyncMergeReport report;
    mergeIniCopies(files, report);
    mergeLogCopies(files, report);
    return report;
}

SyncMergeReport MergeConflictCopies(const SyncFiles& files) {
    // Held until the return, so it covers the log's copies as well as the INI's, though it is
    // taken on the INI's path.
    const CommitLock lock(files.iniFile);
    return MergeConflictCopiesLocked(files);
}

ConflictCopyWatch::ConflictCopyWatch(SyncFiles files) : m_files(std::move(files)) {}

// Each call replaces the remembered state, so a change is reported once: a caller that gets true
// and does not search will not be told again, unless a folder's time is coarse.
bool ConflictCopyWatch::folderChanged() {
    const std::string iniFolder = FolderOfPath(m_files.iniFile);
    const FileIdentity ini = IdentifyFile(iniFolder);
    // The log's folder is most often the INI's: looked at once then.
    const std::string logFolder = m_files.logFile.empty() ? "" : FolderOfPath(m_files.logFile);
    // With no log, the same default value is compared on every look, so the log's side shows no
    // difference.
    const FileIdentity log = logFolder.empty()        ? FileIdentity{}
                             : logFolder == iniFolder ? ini
                                                      : IdentifyFile(logFolder);
    // A folder's time may keep whole seconds only; then every look reads it.
    const bool changed =
        !m_looked || ini != m_iniFolder || log != m_logFolder || ini.coarseTime || log.coarseTime;
    m_iniFolder = ini;
    m_logFolder = log;
    m_looked = true;
    return changed;
}
