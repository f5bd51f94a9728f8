#include "service/session.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>

#include "model/counting_rules.h"
#include "os/file_io.h"
#include "os/ini_file.h"
#include "os/sync_files.h"
#include "service/conflict_names.h"
#include "service/history_log.h"
#include "service/journal.h"
#include "service/machine_id.h"

namespace {

bool hasConflictCopies(const AppFiles& files) {
    // The log sits beside the INI unless the user moved it: then one listing serves both.
    std::optional<std::string> listed;
    std::vector<std::string> names;
    for (const std::string* file : {&files.iniFileName, &files.logFileName}) {
        if (file->empty()) {
            continue;
        }
        const std::string folder = FolderOfPath(*file);
        if (folder != listed) {
            names = ListFolder(folder);
            listed = folder;
        }
        if (!FindConflictCopiesAmong(names, folder, FileNameOfPath(*file), files.sectionName)
                 .empty()) {
            return true;
        }
    }
    return false;
}

}  // namespace

Session::Session(AppFiles files)
    : m_files(std::move(files)),
      m_store(m_settings, m_slots, m_files.iniFileName, m_files.sectionName),
      m_copyWatch(SyncFiles{m_files.iniFileName, m_files.logFileName, m_files.sectionName, ""}) {
    m_store.KeepJournal([this] { return machineName(); }, FolderMarkedShared(m_files.iniFileName));
    m_store.RunUnderLock([this] { mergeCopies(true); });
}

std::string Session::machineName() {
    // Read anew by each process rather than once per program, so that a test may play
    // two machines in turn.
    if (m_machine.empty()) {
        m_machine = LoadOrCreateMachineName(MachineStateFolder());
    }
    return m_machine;
}

SyncFiles Session::syncFiles() const {
    return {m_files.iniFileName, m_files.logFileName, m_files.sectionName, m_machine};
}

void Session::mergeCopies(bool locked) {
    if (!m_copyWatch.folderChanged()) {
        return;
    }
    try {
        SyncFiles files = syncFiles();
        const bool copies = hasConflictCopies(m_files);
        const bool journalKept = IsFolder(JournalFolderFor(m_files.iniFileName));
        // This machine's own events that a commit killed after its journal line left out
        // of the file: looked for at the first look of a process (a commit that fails while
        // it runs keeps its change in memory for the next one) and with every copy.
        const bool catchUp = journalKept && (copies || !m_lookedForOwnEvents);
        if (!copies && !catchUp) {
            // Nothing to merge: no lock taken, nothing written, as before there were copies.
            return;
        }
        if (catchUp) {
            files.machine = machineName();
        }
        SyncMergeReport report =
            locked ? MergeConflictCopiesLocked(files) : MergeConflictCopies(files);
        m_lookedForOwnEvents = m_lookedForOwnEvents || catchUp;
        if (!report.copies.empty()) {
            // The folder is shared: from now on every machine keeps its journal here, so the
            // next conflict merges exactly.
            MakeFolders(JournalFolderFor(m_files.iniFileName));
        }
        for (CopyMerge& copy : report.copies) {
            if (!copy.movedTo.empty()) {
                m_merges.push_back(std::move(copy));
                continue;
            }
            if (copy.problem.empty()) {
                continue;
            }
            const std::pair<std::string, std::string> told{copy.copy, copy.problem};
            if (std::find(m_toldLeft.begin(), m_toldLeft.end(), told) == m_toldLeft.end()) {
                m_toldLeft.push_back(told);
                m_merges.push_back(std::move(copy));
            }
        }
    } catch (const std::exception& e) {
        // The counts in the file stand as they are; the copies wait for the next look.
        std::fprintf(stderr, "plaudex: %s\n", e.what());
    }
}

Session::StartOutcome Session::start(const std::string& now) {
    m_merges.clear();
    mergeCopies(false);
    m_store.Load();
    // What a killed commit left behind; a copy that still runs keeps its own.
    RemoveStaleTemporaries(m_files.iniFileName);
    m_iniExistedAtStart = m_store.FileFoundAtLoad();
    StartOutcome outcome;
    outcome.previousStart = m_settings.lastStartedAt;
    outcome.previousExit = m_settings.lastExitedAt;
    if (!m_iniExistedAtStart && LogShowsUse(m_files)) {
        // A sync tool or a slip of the hand took the file: starting afresh over it would
        // bury the user's actions.
        m_holdWrites = true;
        outcome.heldBecause = MissingIniText(m_files);
        outcome.merges = std::exchange(m_merges, {});
        return outcome;
    }
    outcome.merges = std::exchange(m_merges, {});
    m_startingUp = true;
    outcome.save = commit([this, &now] {
        if (m_settings.installedAt.empty()) {
            m_settings.installedAt = now;
        }
        m_settings.lastStartedAt = now;
        m_settings.startCount = AddWrapping(m_settings.startCount, 1);
    });
    m_startingUp = false;
    return outcome;
}

std::vector<CopyMerge> Session::loadForCommand() {
    m_merges.clear();
    mergeCopies(false);
    m_store.Load();
    if (!m_store.LoadError().empty()) {
        throw std::runtime_error(m_store.LoadError());
    }
    m_iniExistedAtStart = m_store.FileFoundAtLoad();
    m_holdWrites = !m_iniExistedAtStart && LogShowsUse(m_files);
    return std::exchange(m_merges, {});
}

RefreshOutcome Session::refresh() {
    RefreshOutcome outcome;
    if (m_closed) {
        return outcome;
    }
    m_merges.clear();
    mergeCopies(false);
    outcome.reread = m_store.Refresh();
    outcome.merges = std::exchange(m_merges, {});
    return outcome;
}

SaveOutcome Session::commit(const std::function<void()>& change) {
    // An action taken ends the start's hold on writing.
    m_holdWrites = false;
    if (m_savingStopped) {
        // Memory still takes the action; only the file is out of reach.
        if (change) {
            change();
        }
        SaveOutcome outcome;
        outcome.saved = false;
        return outcome;
    }
    m_merges.clear();
    try {
        m_store.Commit(change);
    } catch (const std::exception& e) {
        SaveOutcome outcome = failed(e);
        outcome.merges = std::exchange(m_merges, {});
        return outcome;
    }
    // A later failure is a new one, and the user must hear of it again.
    m_failureTold = false;
    SaveOutcome outcome;
    outcome.merges = std::exchange(m_merges, {});
    return outcome;
}

SaveOutcome Session::failed(const std::exception& e) {
    SaveOutcome outcome;
    outcome.saved = false;
    outcome.failure = e.what();
    if (dynamic_cast<const EncodingError*>(&e) != nullptr) {
        // The settings section is named after the executable; a name that the INI file
        // cannot hold stays so for the whole run, so one report is all that helps.
        outcome.failure = IniWriteError(m_files.iniFileName, e.what()).what();
        m_savingStopped = true;
    } else if (m_startingUp && !m_iniExistedAtStart && !IniFileExists(m_files)) {
        // The very first file cannot be made here (a CD, an AppDir, a read-only stick):
        // no later action will fare better.
        outcome.failure = UnsavableFolderText(m_files, e.what());
        m_savingStopped = true;
    }
    std::fprintf(stderr, "plaudex: %s\n", outcome.failure.c_str());
    outcome.tellUser = !m_failureTold;
    m_failureTold = true;
    return outcome;
}

void Session::commitOrThrow(const std::function<void()>& change, std::vector<CopyMerge>& merges) {
    m_holdWrites = false;
    m_merges.clear();
    try {
        EnsureParentFolder(m_files.iniFileName);
        m_store.Commit(change);
    } catch (...) {
        std::move(m_merges.begin(), m_merges.end(), std::back_inserter(merges));
        m_merges.clear();
        throw;
    }
    std::move(m_merges.begin(), m_merges.end(), std::back_inserter(merges));
    m_merges.clear();
}

std::optional<std::string> Session::refusalWhileIniMissing() const {
    if (!m_holdWrites || IniFileExists(m_files)) {
        return std::nullopt;
    }
    return MissingIniCommandText(m_files);
}

std::vector<CopyMerge> Session::close(const std::string& now) {
    if (m_closed) {
        return {};
    }
    m_merges.clear();
    // Nothing could ever be saved this run, and the user was told so; the program must
    // still end when asked. Held writes stay held: the exit alone is no action.
    if (!m_savingStopped && !m_holdWrites) {
        m_store.Commit([this, &now] { m_settings.lastExitedAt = now; });
    }
    m_closed = true;
    return std::exchange(m_merges, {});
}

void Session::appendHistory(const std::string& stamp, std::int32_t oldPoints,
                            std::int32_t newPoints, const std::string& name,
                            const std::string& message) const {
    WriteHistoryLine(m_files, m_settings.clickHistory, stamp, oldPoints, newPoints, name, message);
}
