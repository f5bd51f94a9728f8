#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/settings.h"
#include "model/slots.h"
#include "os/app_files.h"
#include "service/backups.h"
#include "service/ini_store.h"
#include "service/merge_on_disk.h"
#include "service/shared_folder.h"

// What became of one commit of a session that keeps going when the file cannot be
// written (the tray program): memory holds the change either way.
struct SaveOutcome {
    bool saved = true;
    // Why not, naming the file, when it was not saved.
    std::string failure;
    // The first failure since the last save that succeeded: the one to tell the user;
    // the others only go to standard error.
    bool tellUser = false;
    // The conflict copies the commit merged (or found and left) on its way, for whoever
    // tells the user.
    std::vector<CopyMerge> merges;
    // Why the day's backup could not be made, the first time this run; empty otherwise.
    // The change is saved all the same.
    std::string backupProblem;
};

// What a look at the files found.
struct RefreshOutcome {
    // The state was read again: the file changed outside since it was last read or written.
    bool reread = false;
    // The conflict copies merged (or found and left) by this look.
    std::vector<CopyMerge> merges;
};

// One process's state of the user's files: the settings, the ten actions and the pause
// set, with the INI file behind them and the rules for when and how it is written.
// Shows nothing; every call returns or throws what happened, so that the tray, a request
// and the command line on the files share it.
class Session {
public:
    explicit Session(AppFiles files);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const AppFiles& files() const { return m_files; }
    Settings& settings() { return m_settings; }
    const Settings& settings() const { return m_settings; }
    RewardSlots& actions() { return m_slots; }
    const RewardSlots& actions() const { return m_slots; }

    // A pause lasts as long as the process that made it; it is never on file.
    bool paused(int n) const { return m_paused.at(n); }
    void pause(int n) { m_paused.at(n) = true; }
    const std::array<bool, SlotCount>& pausedSet() const { return m_paused; }

    // The tray program's start: reads the file, then puts the run itself on file (its
    // stamps and counter) unless the INI is missing beside a log that shows the folder in
    // use; then nothing is written until the file is back or the user acts, and the text
    // to show comes back in `heldBecause`.
    struct StartOutcome {
        std::optional<std::string> heldBecause;
        SaveOutcome save;
        // When the run before this one started and ended, as the file said (empty when
        // it never did, or did not end cleanly).
        std::string previousStart;
        std::string previousExit;
        // The conflict copies the start merged before it read the file.
        std::vector<CopyMerge> merges;
    };
    StartOutcome start(const std::string& now);
    // The command line's start: reads the file, and returns the conflict copies merged
    // before. Throws when a file is there that cannot be read, so that no answer stands on
    // a first run's values instead of the user's.
    std::vector<CopyMerge> loadForCommand();

    // Merges the conflict copies a sync tool left beside the files, when their folder
    // changed since the last look; then takes the file's values when it changed outside
    // since it was last read or written: a stat of the folders and one of the file when
    // nothing changed.
    RefreshOutcome refresh();
    // Whether the last commit put its change into this machine's journal: then it reaches
    // the file with a later commit or merge, even when the commit itself failed.
    bool lastCommitJournaled() const { return m_store.LastCommitJournaled(); }
    // The caller took a failed commit's change back out of the state: it is not to be
    // journaled later either.
    void forgetUnsavedChange() { m_store.ForgetUnjournaled(); }

    // Runs `change` on the state and writes what it changed, in one batch, on the file as
    // it is now (the change may run again on fresh values when the file changed under
    // it). A failure leaves the change in memory for the next commit; one that no retry
    // can mend (a settings name the INI cannot hold, a first file that cannot be made)
    // ends the saving for the run.
    SaveOutcome commit(const std::function<void()>& change);
    // The same for a request or the command line, whose caller hears of a failure: it is
    // thrown, naming the file. The conflict copies merged on the way go to `merges`, also
    // when it throws.
    void commitOrThrow(const std::function<void()>& change, std::vector<CopyMerge>& merges);

    // The reason a command must not run: the INI file, missing at the start beside a log
    // that shows the folder in use, is still missing. Nothing is written over its absence
    // (a file of defaults would be spread by a sync tool).
    std::optional<std::string> refusalWhileIniMissing() const;

    // The end of the run: its stamp on file; returns the conflict copies merged on the
    // way. Throws when it cannot be written, leaving the session open so that the next
    // close tries the whole sequence again.
    std::vector<CopyMerge> close(const std::string& now);
    bool closed() const { return m_closed; }
    // Whether the INI file was there when the run started; false on a first run.
    bool iniExistedAtStart() const { return m_iniExistedAtStart; }
    // Whether this run holds a version of the file (read or written) that the next commit
    // would write again should the file be gone.
    bool knowsTheFile() const { return m_store.KnowsTheFile(); }

    // Inside a commit's change: the history line it will append once saved, so that the
    // journal carries it (two machines may write the very same line).
    void willAppendHistory(const std::string& stamp, std::int32_t oldPoints, std::int32_t newPoints,
                           const std::string& name, const std::string& message);
    // What became of the line willAppendHistory named, in the last commit: appended (the
    // failure, if any, comes from takeHistoryFailure), or not, and the caller appends it.
    bool lastCommitWroteHistory() const { return m_store.HistoryLineTaken(); }
    std::exception_ptr takeHistoryFailure() { return m_store.TakeHistoryFailure(); }
    // Appends a history line while the click history is on; throws HistoryWriteError.
    void appendHistory(const std::string& stamp, std::int32_t oldPoints, std::int32_t newPoints,
                       const std::string& name, const std::string& message) const;

    // This INI's backups on this machine. Every commit's first save of a day makes one.
    BackupFolder& backups() { return m_backups; }
    const BackupFolder& backups() const { return m_backups; }
    // Inside a commit's change: backs up the file as the commit found it, before a restore
    // puts other values in place; nothing for an empty one. Throws when it cannot, so that
    // nothing is restored without it.
    std::optional<Backup> backUpBeforeRestore();
    // Inside a commit's change: the change puts values in place (a restore), and is
    // journaled so.
    void willSetValues() { m_store.WillSetValues(); }
    // Why the day's backup could not be made, once, for a commit of commitOrThrow's.
    std::string takeBackupProblem() { return m_backups.takeProblem().value_or(""); }

private:
    // The store's commit of `change`; when it is the day's first save, the file as the
    // commit found it is backed up once the commit is done, so that the count's own write
    // to the disk carries nothing of the backup's.
    void commitToStore(const std::function<void()>& change);
    SaveOutcome failed(const std::exception& e);
    // What the shared folder had to tell, worth telling.
    std::vector<CopyMerge> news();

    const AppFiles m_files;
    Settings m_settings;
    RewardSlots m_slots{};
    SharedFolder m_shared;
    IniStore m_store;
    BackupFolder m_backups;
    std::array<bool, SlotCount> m_paused{};
    // The INI was missing at start beside a used log: nothing is written until an action.
    bool m_holdWrites = false;
    // Saving can never succeed this run; nothing tries any more.
    bool m_savingStopped = false;
    // The current run of failed saves has been told.
    bool m_failureTold = false;
    bool m_startingUp = false;
    bool m_iniExistedAtStart = false;
    bool m_closed = false;
};
