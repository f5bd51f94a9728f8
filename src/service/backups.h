#pragma once

#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "model/settings.h"
#include "model/slots.h"
#include "os/file_io.h"

// The copies of the INI this machine keeps of its own, where no sync tool reaches them: a
// bad hand edit, a bad sync or an old file put back spreads to every machine within
// seconds, so the other machine's file is no backup. One folder per INI and host,
// `<machine folder>/backups/<stem>-<16 hex>`, the hex a hash of this host and the INI's
// real path, so that several portable copies on one machine keep theirs apart. Each
// backup is `2026-12-14_101500.ini` (the time it was taken), with the log's copy of that
// moment beside it as `2026-12-14_101500.log` while the log is small enough; one taken
// just before a restore is `2026-12-14_101500_before-restore.ini`. No sync tool's
// conflict name and no merge rule matches these names, so one put beside the INI by hand
// is taken for nothing of ours.

struct Backup {
    // The copy of the INI, and of the log taken with it (empty when there is none).
    std::string iniFile;
    std::string logFile;
    // Its file name without the extension, which the command line takes as well.
    std::string id;
    // When it was taken, on the local clock's millisecond scale.
    std::int64_t takenAt = 0;
    // Taken just before a restore put another backup's values in place.
    bool beforeRestore = false;
};

// "2026/12/14 10:15:00", as the program writes its times.
std::string BackupTimeText(const Backup& backup);

// How a restore's history line names the backup, where other lines name an action:
// "2026-12-14 10:15:00" (a time written with slashes there would read as a line cut short).
std::string BackupLineName(const Backup& backup);

// The name of a backup taken at `taken` without its extension; `n` from 2 on tells apart
// two taken in one second ("…_101500-2").
std::string BackupId(const LocalTime& taken, bool beforeRestore, int n = 1);
// The backup a file name names, or nothing for any other name (its files are left
// unset).
std::optional<Backup> BackupOfFileName(std::string_view fileName);

// The rotation: which of the backups taken at `takenAt` go, by their positions. Kept are
// every backup of the seven latest days that have one (days as the person's day starts),
// at most the first and the nine latest of a day, and the latest of each of the eight
// weeks before them that have one. Counting days that have a backup rather than days of
// the calendar, a machine left alone for a month still has its last week of use; and a
// day from today on always counts among the seven, so a clock set back never removes the
// backup just made, and one set forward removes no more than the weeks' rule says.
std::vector<std::size_t> BackupsToRemove(const std::vector<std::int64_t>& takenAt, std::int64_t now,
                                         int dayStartHour);

// The backups `when` names: a date ("2026-12-14", "2026/12/14"), a date with the hour,
// the minute or the second ("2026-12-14 10:15", "2026-12-14T10:15:00"), written with any
// separators, or a backup's id. Newest first, as `backups` are.
std::vector<Backup> BackupsMatching(const std::vector<Backup>& backups, std::string_view when);

// The values a backup holds, as the program holds its state.
struct BackupValues {
    Settings settings;
    RewardSlots actions{};
    // The backup's bytes as read.
    std::string bytes;
};

// Puts what `backup` holds in place of `settings` and `slots`: the actions, their points
// and counts, the lifetime counters and the options; this machine's record of its runs
// (the install, start and exit times, the start counter) stays as it is.
void RestoreValues(Settings& settings, RewardSlots& slots, const BackupValues& backup);

// The log is copied with the INI while it is no larger than this: some 60,000 lines,
// years of counting for most people, and a copy that costs a count no more than a few
// milliseconds once a day.
inline constexpr std::uint64_t kLogBackupBytes = 4ull * 1024 * 1024;

// The backups of one INI on this machine.
class BackupFolder {
public:
    // `machineFolder`: this machine's own state folder (MachineStateFolder()).
    BackupFolder(std::string iniFile, std::string logFile, std::string settingsSection,
                 std::string machineFolder);
    // Waits for a backup still being made; what went wrong with it and was never taken
    // goes to standard error.
    ~BackupFolder();
    BackupFolder(const BackupFolder&) = delete;
    BackupFolder& operator=(const BackupFolder&) = delete;

    // `<machine folder>/backups/<stem>-<hash>`.
    const std::string& folder() const;

    // Newest first, by their names: one stat of the folder when it did not change since
    // the last look, one listing when it did. What one holds is only read when it is
    // restored (see read), so an empty one that a power cut left shows until the next
    // rotation removes it.
    const std::vector<Backup>& list() const;

    // What one backup copies: the INI's bytes as a commit found them under its lock, and
    // the log as long as it was then (while it is within kLogBackupBytes; 0: none), read
    // when the copy is made.
    struct Snapshot {
        std::string ini;
        std::uint64_t logLength = 0;
    };
    // One stat of the log beside `iniBytes`.
    Snapshot snapshot(std::string_view iniBytes);

    // Whether the day `now` falls in (as the person's day starts) has no backup yet: a
    // stat of the folder once the day is known to have one.
    bool dueToday(const LocalTime& now, int dayStartHour);
    // The day's backup of `taken`, taken by the day's first save (nothing is made of an
    // empty INI); then the rotation. Made on a thread of its own, so that the save that
    // takes it waits for nothing but itself; every other call here waits for it first.
    void backUpAside(Snapshot taken, const LocalTime& now, int dayStartHour);
    // What went wrong with the day's backup, the first time only (the next save tries
    // again); nothing while one is still being made.
    std::optional<std::string> takeProblem();
    // The day's backup made at once (after a wait for one made aside), and what went wrong
    // with it, the first time only. Never throws.
    std::optional<std::string> backUp(const Snapshot& taken, const LocalTime& now,
                                      int dayStartHour);
    // Whether the day is due and, if so, its backup.
    std::optional<std::string> backUpOncePerDay(std::string_view iniBytes, const LocalTime& now,
                                                int dayStartHour);
    // The file as a restore found it, before its values are replaced; nothing for an
    // empty one. Throws std::runtime_error naming the folder when it cannot be made, so
    // that nothing is restored without it.
    std::optional<Backup> backUpBeforeRestore(std::string_view iniBytes, const LocalTime& now);

    // What `backup` holds. Throws std::runtime_error naming the file when it cannot be
    // read, is empty or holds no settings section of this program.
    BackupValues read(const Backup& backup) const;

private:
    // What making the day's backup came to.
    struct Made {
        bool made = false;
        std::string problem;
    };
    // The day's backup and the rotation, touching nothing of this object but the names
    // it reads (folder() worked out before): for a thread of its own.
    Made makeDaily(const Snapshot& taken, const LocalTime& now, int dayStartHour) const;
    Backup make(const Snapshot& taken, const LocalTime& now, bool beforeRestore,
                std::string& logProblem) const;
    void rotate(std::int64_t now, int dayStartHour) const;
    // The log's bytes up to the length `taken` saw, cut at a whole line; nothing for none.
    std::optional<std::string> logAsTaken(const Snapshot& taken) const;
    std::vector<Backup> scan() const;
    // Waits for the backup made aside, if any, and takes in what it came to.
    void settle() const;
    void takeIn(const Made& made, std::int64_t day, int dayStartHour) const;

    std::string m_iniFile;
    std::string m_logFile;
    std::string m_section;
    std::string m_machineFolder;
    // What the folder is, and what it held at the last look: worked out when first asked.
    mutable std::string m_folder;
    mutable bool m_folderResolved = false;
    mutable FileIdentity m_listedVersion;
    mutable std::vector<Backup> m_listed;
    // The day (and the day start it was counted by) known to have its backup.
    mutable std::int64_t m_backedUpDay = 0;
    mutable int m_backedUpDayStart = -1;
    // The backup being made aside, and the day it is for.
    mutable std::future<Made> m_aside;
    mutable std::int64_t m_asideDay = 0;
    mutable int m_asideDayStart = 0;
    mutable std::optional<std::string> m_problem;
    mutable bool m_problemTold = false;
    bool m_logSizeTold = false;
};
