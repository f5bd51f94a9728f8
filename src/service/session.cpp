#include "service/session.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>

#include "base/clock.h"
#include "model/counting_rules.h"
#include "model/history_line.h"
#include "os/file_io.h"
#include "os/ini_file.h"
#include "os/sync_files.h"
#include "service/history_log.h"
#include "service/journal.h"
#include "service/merge_text.h"

Session::Session(AppFiles files)
    : m_files(std::move(files)),
      m_shared(SyncFiles{m_files.iniFileName, m_files.logFileName, m_files.sectionName},
               MachineStateFolder()),
      m_store(m_settings, m_slots, m_files.iniFileName, m_files.sectionName),
      m_backups(m_files.iniFileName, m_files.logFileName, m_files.sectionName,
                MachineStateFolder()) {
    m_store.ShareThrough(&m_shared);
    m_store.WriteHistoryThrough([this](const std::string& line) {
        if (m_files.installed) {
            // The log's folder under the user's state folder may not exist yet.
            EnsureParentFolder(m_files.logFileName);
        }
        AppendHistoryLine(m_files.logFileName, line);
    });
}

std::vector<CopyMerge> Session::news() {
    std::vector<CopyMerge> news = m_store.TakeNews();
    std::erase_if(news, [](const CopyMerge& copy) { return !WorthTelling(copy); });
    return news;
}

Session::StartOutcome Session::start(const std::string& now) {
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
        return outcome;
    }
    m_startingUp = true;
    outcome.save = commit([this, &now] {
        if (m_settings.installedAt.empty()) {
            m_settings.installedAt = now;
        }
        m_settings.lastStartedAt = now;
        m_settings.startCount = AddWrapping(m_settings.startCount, 1);
    });
    m_startingUp = false;
    outcome.merges = std::move(outcome.save.merges);
    return outcome;
}

std::vector<CopyMerge> Session::loadForCommand() {
    m_store.Load();
    if (!m_store.LoadError().empty()) {
        throw std::runtime_error(m_store.LoadError());
    }
    m_iniExistedAtStart = m_store.FileFoundAtLoad();
    m_holdWrites = !m_iniExistedAtStart && LogShowsUse(m_files);
    // The first look of the command: copies the sync tool left, this machine's own
    // events the file lacks, a hand edit to take in.
    return refresh().merges;
}

RefreshOutcome Session::refresh() {
    RefreshOutcome outcome;
    if (m_closed) {
        return outcome;
    }
    try {
        outcome.reread = m_store.Refresh();
    } catch (const std::exception& e) {
        // The counts in the file stand as they are; the merge waits for the next look.
        std::fprintf(stderr, "plaudex: %s\n", e.what());
    }
    outcome.merges = news();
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
    try {
        commitToStore(change);
    } catch (const std::exception& e) {
        SaveOutcome outcome = failed(e);
        outcome.merges = news();
        outcome.backupProblem = takeBackupProblem();
        return outcome;
    }
    // A later failure is a new one, and the user must hear of it again.
    m_failureTold = false;
    SaveOutcome outcome;
    outcome.merges = news();
    outcome.backupProblem = takeBackupProblem();
    return outcome;
}

void Session::commitToStore(const std::function<void()>& change) {
    // Under the commit lock, the bytes it read: one version of the file, that of the
    // day's first save by whichever of our processes saves first.
    std::optional<BackupFolder::Snapshot> found;
    const LocalTime now = currentClock().now();
    const auto noteFound = [&] {
        const std::string* bytes = m_store.BytesReadByCommit();
        if (bytes != nullptr && !bytes->empty() && !found &&
            m_backups.dueToday(now, m_settings.dayStartHour)) {
            found = m_backups.snapshot(*bytes);
        }
        if (change) {
            change();
        }
    };
    const auto backUp = [&] {
        if (found) {
            m_backups.backUpAside(std::move(*found), now, m_settings.dayStartHour);
        }
    };
    try {
        m_store.Commit(noteFound);
    } catch (...) {
        backUp();
        throw;
    }
    backUp();
}

std::optional<Backup> Session::backUpBeforeRestore() {
    const std::string* bytes = m_store.BytesReadByCommit();
    if (bytes == nullptr) {
        // Outside a commit: saving has stopped for this run, and a restore that cannot be
        // saved is none.
        throw std::runtime_error("nothing can be saved in this run; nothing was restored");
    }
    return m_backups.backUpBeforeRestore(*bytes, currentClock().now());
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
    const auto told = [&] {
        for (CopyMerge& copy : news()) {
            merges.push_back(std::move(copy));
        }
    };
    try {
        EnsureParentFolder(m_files.iniFileName);
        commitToStore(change);
    } catch (...) {
        told();
        throw;
    }
    told();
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
    // Nothing could ever be saved this run, and the user was told so; the program must
    // still end when asked. Held writes stay held: the exit alone is no action.
    if (!m_savingStopped && !m_holdWrites) {
        commitToStore([this, &now] { m_settings.lastExitedAt = now; });
        if (const std::string problem = takeBackupProblem(); !problem.empty()) {
            std::fprintf(stderr, "plaudex: %s\n", problem.c_str());
        }
    }
    m_closed = true;
    return news();
}

void Session::willAppendHistory(const std::string& stamp, std::int32_t oldPoints,
                                std::int32_t newPoints, const std::string& name,
                                const std::string& message) {
    if (!m_settings.clickHistory) {
        return;
    }
    std::string line = HistoryLine(stamp, oldPoints, newPoints, name, message);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    m_store.WillWriteHistoryLine(std::move(line));
}

void Session::appendHistory(const std::string& stamp, std::int32_t oldPoints,
                            std::int32_t newPoints, const std::string& name,
                            const std::string& message) const {
    WriteHistoryLine(m_files, m_settings.clickHistory, stamp, oldPoints, newPoints, name, message);
}
