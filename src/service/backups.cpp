#include "service/backups.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <numeric>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "base/date_time.h"
#include "base/language.h"
#include "base/number_text.h"
#include "base/text_hash.h"
#include "os/ini_file.h"
#include "os/sync_files.h"
#include "service/ini_keys.h"
#include "service/merge_on_disk.h"
#include "service/state_file.h"

namespace {

constexpr std::string_view BeforeRestoreMark = "_before-restore";
constexpr std::string_view IniExtension = ".ini";
constexpr std::string_view LogExtension = ".log";
// "2026-12-14_101500"
constexpr std::size_t StampLength = 17;

constexpr std::size_t DaysKept = 7;
constexpr std::size_t WeeksKept = 8;
// Of one day's backups: the first (the file as the day found it) and the latest few
// (each restore adds one).
constexpr std::size_t LatestKeptOfADay = 9;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string digitsOf(std::string_view text) {
    std::string digits;
    for (const char c : text) {
        if (isDigit(c)) {
            digits += c;
        }
    }
    return digits;
}

// Weeks from Monday: day 1, 1 January of year 1, was one.
std::int64_t weekOf(std::int64_t day) {
    return (day - 1) / 7;
}

std::string stemOf(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

// Whether `ini` holds the settings section `section`: a key every save of ours writes
// there.
bool holdsSettings(IniBatch& ini, const std::string& section) {
    for (const SettingsKey& key : SettingsKeys()) {
        if (ini.ReadString(section, std::string(key.name), "\x01") != "\x01") {
            return true;
        }
    }
    return false;
}

// Whether `backup` is a copy made here: a file of its own, not empty (as a power cut may
// leave one) and no link, which no backup of ours is.
bool holdsACopy(const Backup& backup) {
    const FileIdentity identity = IdentifyFile(backup.iniFile);
    return identity.exists && identity.size > 0 && !IsSymbolicLink(backup.iniFile);
}

}  // namespace

std::string BackupTimeText(const Backup& backup) {
    return MSecsToDateTimeText(backup.takenAt);
}

std::string BackupLineName(const Backup& backup) {
    std::string name = BackupTimeText(backup);
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

std::string BackupId(const LocalTime& taken, bool beforeRestore, int n) {
    std::string id = ZeroPad(taken.year, 4) + "-" + ZeroPad(taken.month, 2) + "-" +
                     ZeroPad(taken.day, 2) + "_" + ZeroPad(taken.hour, 2) +
                     ZeroPad(taken.minute, 2) + ZeroPad(taken.second, 2);
    if (beforeRestore) {
        id += BeforeRestoreMark;
    }
    if (n > 1) {
        id += "-" + std::to_string(n);
    }
    return id;
}

std::optional<Backup> BackupOfFileName(std::string_view fileName) {
    if (!fileName.ends_with(IniExtension)) {
        return std::nullopt;
    }
    std::string_view id = fileName.substr(0, fileName.size() - IniExtension.size());
    if (id.size() < StampLength) {
        return std::nullopt;
    }
    const std::string_view stamp = id.substr(0, StampLength);
    for (std::size_t i = 0; i < StampLength; ++i) {
        const bool separator = i == 4 || i == 7 || i == 10;
        if (separator ? stamp[i] != (i == 10 ? '_' : '-') : !isDigit(stamp[i])) {
            return std::nullopt;
        }
    }
    Backup backup;
    backup.id = std::string(id);
    std::string_view rest = id.substr(StampLength);
    if (rest.starts_with(BeforeRestoreMark)) {
        backup.beforeRestore = true;
        rest.remove_prefix(BeforeRestoreMark.size());
    }
    if (!rest.empty()) {
        // "-2" … "-99": two taken in one second, as BackupId writes them.
        if (rest.size() < 2 || rest.size() > 3 || rest[0] != '-' || rest[1] == '0' ||
            !std::all_of(rest.begin() + 1, rest.end(), isDigit) || rest == "-1") {
            return std::nullopt;
        }
    }
    const auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            value = value * 10 + (stamp[i] - '0');
        }
        return value;
    };
    const LocalTime taken{
        number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(13, 2), number(15, 2), 0};
    // A time no clock shows (month 13, 31 February, year 0) is no name of ours: its count
    // does not give it back.
    if (taken.year < 1 || taken.month < 1 || taken.month > 12 || taken.day < 1 || taken.hour > 23 ||
        taken.minute > 59 || taken.second > 59) {
        return std::nullopt;
    }
    try {
        backup.takenAt = LocalTimeToMSecs(taken);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const LocalTime back = MSecsToLocalTime(backup.takenAt);
    if (back.year != taken.year || back.month != taken.month || back.day != taken.day) {
        return std::nullopt;
    }
    return backup;
}

std::vector<std::size_t> BackupsToRemove(const std::vector<std::int64_t>& takenAt, std::int64_t now,
                                         int dayStartHour) {
    const int hour = ValidDayStartHour(dayStartHour);
    const std::int64_t today = DayNumberOf(now, hour);
    std::vector<std::size_t> order(takenAt.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return takenAt[a] > takenAt[b]; });
    // The days that have a backup, latest first, each with its backups latest first.
    struct Day {
        std::int64_t number = 0;
        std::vector<std::size_t> backups;
    };
    std::vector<Day> days;
    for (const std::size_t i : order) {
        const std::int64_t day = DayNumberOf(takenAt[i], hour);
        if (days.empty() || days.back().number != day) {
            days.push_back({day, {}});
        }
        days.back().backups.push_back(i);
    }
    std::vector<bool> keep(takenAt.size(), false);
    std::set<std::int64_t> weeksOfDays;
    std::size_t daysSeen = 0;
    std::size_t weeksSeen = 0;
    std::optional<std::int64_t> lastWeek;
    for (const Day& day : days) {
        if (daysSeen < DaysKept || day.number >= today) {
            ++daysSeen;
            weeksOfDays.insert(weekOf(day.number));
            for (std::size_t k = 0; k < day.backups.size(); ++k) {
                keep[day.backups[k]] = k < LatestKeptOfADay || k + 1 == day.backups.size();
            }
            continue;
        }
        // A week the kept days reach into has its latest among them.
        const std::int64_t week = weekOf(day.number);
        if (weeksOfDays.contains(week) || week == lastWeek || weeksSeen == WeeksKept) {
            continue;
        }
        ++weeksSeen;
        lastWeek = week;
        keep[day.backups.front()] = true;
    }
    std::vector<std::size_t> removed;
    for (std::size_t i = 0; i < keep.size(); ++i) {
        if (!keep[i]) {
            removed.push_back(i);
        }
    }
    return removed;
}

std::vector<Backup> BackupsMatching(const std::vector<Backup>& backups, std::string_view when) {
    for (const Backup& backup : backups) {
        if (backup.id == when) {
            return {backup};
        }
    }
    const std::string digits = digitsOf(when);
    std::vector<Backup> found;
    // A date, then the hour, the minute, the second.
    if (digits.size() != 8 && digits.size() != 10 && digits.size() != 12 && digits.size() != 14) {
        return found;
    }
    for (const Backup& backup : backups) {
        if (digitsOf(backup.id.substr(0, StampLength)).starts_with(digits)) {
            found.push_back(backup);
        }
    }
    return found;
}

BackupFolder::BackupFolder(std::string iniFile, std::string logFile, std::string settingsSection,
                           std::string machineFolder)
    : m_iniFile(std::move(iniFile)),
      m_logFile(std::move(logFile)),
      m_section(std::move(settingsSection)),
      m_machineFolder(std::move(machineFolder)) {}

const std::string& BackupFolder::folder() const {
    if (m_folderResolved) {
        return m_folder;
    }
    // The thread that makes a backup reads it.
    settle();
    // By the INI's real place, so that every way to it (a link into a synced folder)
    // finds the same backups; and by this host, so that a state folder carried to
    // another machine does not mix two machines' backups.
    const std::string iniFolder = FolderOfPath(m_iniFile);
    const std::string fileName = FileNameOfPath(m_iniFile);
    static const std::string host = HostIdentity();
    const std::string hash =
        TextHash("plaudex backups\n" + host + "\n" + JoinPath(RealFolderPath(iniFolder), fileName));
    m_folder = JoinPath(JoinPath(m_machineFolder, "backups"), stemOf(fileName) + "-" + hash);
    // Until the INI's folder is there, its real path may still change.
    m_folderResolved = IsFolder(iniFolder);
    return m_folder;
}

std::vector<Backup> BackupFolder::scan() const {
    std::vector<Backup> found;
    const std::vector<std::string> names = ListFolder(m_folder);
    const std::set<std::string> present(names.begin(), names.end());
    for (const std::string& name : names) {
        std::optional<Backup> backup = BackupOfFileName(name);
        if (!backup) {
            continue;
        }
        backup->iniFile = JoinPath(m_folder, name);
        if (present.contains(backup->id + std::string(LogExtension))) {
            backup->logFile = JoinPath(m_folder, backup->id + std::string(LogExtension));
        }
        found.push_back(std::move(*backup));
    }
    std::sort(found.begin(), found.end(), [](const Backup& a, const Backup& b) {
        return a.takenAt != b.takenAt ? a.takenAt > b.takenAt : a.id > b.id;
    });
    return found;
}

const std::vector<Backup>& BackupFolder::list() const {
    settle();
    const FileIdentity version = IdentifyFile(folder());
    if (!version.exists) {
        m_listed.clear();
        m_listedVersion = {};
        return m_listed;
    }
    // A backup made or removed changes the folder; where its time is whole seconds, a
    // change within the second would not show.
    if (version != m_listedVersion || version.coarseTime) {
        m_listed = scan();
        m_listedVersion = version;
    }
    return m_listed;
}

BackupFolder::Snapshot BackupFolder::snapshot(std::string_view iniBytes) {
    Snapshot taken;
    taken.ini = std::string(iniBytes);
    const FileIdentity log = m_logFile.empty() ? FileIdentity{} : IdentifyFile(m_logFile);
    if (log.exists && log.size > kLogBackupBytes) {
        if (!m_logSizeTold) {
            m_logSizeTold = true;
            std::fprintf(stderr, "plaudex: %s is larger than %llu MB; it is not backed up\n",
                         m_logFile.c_str(), static_cast<unsigned long long>(kLogBackupBytes >> 20));
        }
    } else if (log.exists) {
        taken.logLength = log.size;
    }
    return taken;
}

std::optional<std::string> BackupFolder::logAsTaken(const Snapshot& taken) const {
    if (taken.logLength == 0) {
        return std::nullopt;
    }
    FileContents contents = ReadWholeFile(m_logFile);
    if (!contents.readable) {
        throw std::runtime_error("cannot read " + m_logFile);
    }
    // Lines are only appended, so the log as the snapshot saw it is what it held up to
    // that length; a merge that rewrote it meanwhile is cut at a whole line.
    std::string& bytes = contents.bytes;
    if (bytes.size() > taken.logLength) {
        const std::size_t end = bytes.rfind('\n', taken.logLength - 1);
        bytes.resize(end == std::string::npos ? 0 : end + 1);
    }
    if (bytes.empty()) {
        return std::nullopt;
    }
    return std::move(bytes);
}

Backup BackupFolder::make(const Snapshot& taken, const LocalTime& now, bool beforeRestore,
                          std::string& logProblem) const {
    MakeFolders(m_folder);
    LocalTime second = now;
    second.millisecond = 0;
    for (int n = 1; n < 100; ++n) {
        Backup backup;
        backup.id = BackupId(second, beforeRestore, n);
        backup.iniFile = JoinPath(m_folder, backup.id + std::string(IniExtension));
        // Its bytes are on the disk already, as the INI: the copy waits for the system's
        // own write-back rather than keep the count waiting. After a power cut it may be
        // empty, which is no backup, and the next save makes another.
        if (!CreateFileOnce(backup.iniFile, taken.ini, FileSync::Later)) {
            continue;
        }
        backup.takenAt = LocalTimeToMSecs(second);
        backup.beforeRestore = beforeRestore;
        try {
            if (const std::optional<std::string> log = logAsTaken(taken)) {
                const std::string logCopy =
                    JoinPath(m_folder, backup.id + std::string(LogExtension));
                if (CreateFileOnce(logCopy, *log, FileSync::Later)) {
                    backup.logFile = logCopy;
                }
            }
        } catch (const std::exception& e) {
            logProblem = e.what();
        }
        return backup;
    }
    throw std::runtime_error("no free name for a backup in " + m_folder);
}

void BackupFolder::rotate(std::int64_t now, int dayStartHour) const {
    const std::vector<std::string> names = ListFolder(m_folder);
    const std::set<std::string> present(names.begin(), names.end());
    std::vector<Backup> backups;
    std::set<std::string> ids;
    for (const std::string& name : names) {
        std::optional<Backup> backup = BackupOfFileName(name);
        if (!backup) {
            continue;
        }
        backup->iniFile = JoinPath(m_folder, name);
        ids.insert(backup->id);
        const FileIdentity identity = IdentifyFile(backup->iniFile);
        if (identity.exists && identity.size == 0) {
            // What a power cut left of one: no backup, only a name in the way (a link
            // goes itself, never what it points to).
            RemoveFile(backup->iniFile);
            RemoveFile(JoinPath(m_folder, backup->id + std::string(LogExtension)));
            continue;
        }
        backups.push_back(std::move(*backup));
    }
    std::vector<std::int64_t> takenAt;
    for (const Backup& backup : backups) {
        takenAt.push_back(backup.takenAt);
    }
    for (const std::size_t i : BackupsToRemove(takenAt, now, dayStartHour)) {
        // The log's copy first: a kill between the two leaves a backup without its log,
        // never a log's copy that no backup names.
        RemoveFile(JoinPath(m_folder, backups[i].id + std::string(LogExtension)));
        RemoveFile(backups[i].iniFile);
    }
    // A log's copy whose backup was taken away by hand.
    for (const std::string& name : names) {
        if (name.ends_with(LogExtension)) {
            const std::string id = name.substr(0, name.size() - LogExtension.size());
            if (BackupOfFileName(id + std::string(IniExtension)) && !ids.contains(id)) {
                RemoveFile(JoinPath(m_folder, name));
            }
        }
    }
}

BackupFolder::~BackupFolder() {
    settle();
    if (m_problem) {
        std::fprintf(stderr, "plaudex: %s\n", m_problem->c_str());
    }
}

void BackupFolder::settle() const {
    if (!m_aside.valid()) {
        return;
    }
    Made made;
    try {
        made = m_aside.get();
    } catch (const std::exception& e) {
        made.problem = e.what();
    }
    takeIn(made, m_asideDay, m_asideDayStart);
}

void BackupFolder::takeIn(const Made& made, std::int64_t day, int dayStartHour) const {
    // Something was made or removed: the next look lists the folder again.
    m_listedVersion = {};
    if (made.made) {
        m_backedUpDay = day;
        m_backedUpDayStart = dayStartHour;
    }
    if (!made.problem.empty() && !m_problemTold) {
        m_problemTold = true;
        m_problem = made.problem;
    }
}

bool BackupFolder::dueToday(const LocalTime& now, int dayStartHour) {
    settle();
    const int hour = ValidDayStartHour(dayStartHour);
    LocalTime second = now;
    second.millisecond = 0;
    const std::int64_t today = DayNumberOf(LocalTimeToMSecs(second), hour);
    if (m_backedUpDay == today && m_backedUpDayStart == hour) {
        return false;
    }
    try {
        // Another process of ours, or this program's run before, may have made it.
        for (const Backup& backup : list()) {
            if (DayNumberOf(backup.takenAt, hour) == today && holdsACopy(backup)) {
                m_backedUpDay = today;
                m_backedUpDayStart = hour;
                return false;
            }
        }
    } catch (const std::exception&) {
        // A folder that cannot be looked at: the backup's own attempt will say why.
    }
    return true;
}

BackupFolder::Made BackupFolder::makeDaily(const Snapshot& taken, const LocalTime& now,
                                           int dayStartHour) const {
    Made made;
    if (taken.ini.empty()) {
        return made;
    }
    try {
        std::string logProblem;
        make(taken, now, false, logProblem);
        made.made = true;
        if (!logProblem.empty()) {
            made.problem = TrFormat("履歴のログはバックアップできませんでした: %s", {logProblem});
        }
        rotate(LocalTimeToMSecs(now), dayStartHour);
    } catch (const std::exception& e) {
        made.problem = TrFormat("設定iniファイルのバックアップを作れませんでした: %s", {e.what()});
    }
    return made;
}

void BackupFolder::backUpAside(Snapshot taken, const LocalTime& now, int dayStartHour) {
    settle();
    LocalTime second = now;
    second.millisecond = 0;
    const int hour = ValidDayStartHour(dayStartHour);
    // Worked out here, so that the thread only reads it.
    folder();
    m_asideDay = DayNumberOf(LocalTimeToMSecs(second), hour);
    m_asideDayStart = hour;
    try {
        m_aside = std::async(std::launch::async, [this, taken = std::move(taken), second, hour] {
            return makeDaily(taken, second, hour);
        });
    } catch (const std::system_error&) {
        // No thread to be had: made here, as it would have been.
        takeIn(makeDaily(taken, second, hour), m_asideDay, hour);
    }
}

std::optional<std::string> BackupFolder::takeProblem() {
    if (m_aside.valid() && m_aside.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        settle();
    }
    return std::exchange(m_problem, std::nullopt);
}

std::optional<std::string> BackupFolder::backUp(const Snapshot& taken, const LocalTime& now,
                                                int dayStartHour) {
    settle();
    LocalTime second = now;
    second.millisecond = 0;
    const int hour = ValidDayStartHour(dayStartHour);
    folder();
    takeIn(makeDaily(taken, second, hour), DayNumberOf(LocalTimeToMSecs(second), hour), hour);
    return std::exchange(m_problem, std::nullopt);
}

std::optional<std::string> BackupFolder::backUpOncePerDay(std::string_view iniBytes,
                                                          const LocalTime& now, int dayStartHour) {
    if (iniBytes.empty() || !dueToday(now, dayStartHour)) {
        return std::nullopt;
    }
    return backUp(snapshot(iniBytes), now, dayStartHour);
}

std::optional<Backup> BackupFolder::backUpBeforeRestore(std::string_view iniBytes,
                                                        const LocalTime& now) {
    if (iniBytes.empty()) {
        return std::nullopt;
    }
    settle();
    std::string logProblem;
    try {
        folder();
        m_listedVersion = {};
        Backup backup = make(snapshot(iniBytes), now, true, logProblem);
        if (!logProblem.empty()) {
            std::fprintf(stderr, "plaudex: %s\n", logProblem.c_str());
        }
        return backup;
    } catch (const std::exception& e) {
        throw std::runtime_error(
            TrFormat("設定iniファイルのバックアップを作れませんでした: %s", {e.what()}));
    }
}

BackupValues BackupFolder::read(const Backup& backup) const {
    // Ours, but in a folder anyone of this user may have put things in: read as a
    // conflict copy is, with no link followed and its size bounded.
    ForeignFile file(backup.iniFile, kIniCopyBytes);
    if (!file.open()) {
        throw std::runtime_error(
            TrFormat("バックアップを読めません: %s (%s)",
                     {backup.iniFile, ForeignRefusalText(file.refusal(), kIniCopyBytes)}));
    }
    const std::string bytes = file.readAll();
    if (bytes.empty()) {
        throw std::runtime_error(TrFormat("バックアップが空です: %s", {backup.iniFile}));
    }
    IniBatch ini(backup.iniFile, bytes);
    if (!holdsSettings(ini, m_section)) {
        throw std::runtime_error(TrFormat("バックアップを読めません: %s ([%s] がありません)",
                                          {backup.iniFile, m_section}));
    }
    BackupValues values;
    LoadSettingsFrom(values.settings, ini, m_section);
    LoadSlotsFrom(values.actions, values.settings, ini);
    values.bytes = bytes;
    return values;
}

void RestoreValues(Settings& settings, RewardSlots& slots, const BackupValues& backup) {
    const Settings kept = settings;
    settings = backup.settings;
    // This machine's record of its runs is no value of the user's to go back to.
    for (const SettingsKey& key : SettingsKeys()) {
        if (key.role != KeyRole::RunRecord) {
            continue;
        }
        if (key.text != nullptr) {
            settings.*key.text = kept.*key.text;
        } else if (key.number != nullptr) {
            settings.*key.number = kept.*key.number;
        } else if (key.flag != nullptr) {
            settings.*key.flag = kept.*key.flag;
        }
    }
    slots = backup.actions;
}
