/*
 * Tests how dated backups of the settings INI and its log are named, made, thinned out, found and
 * restored. The first groups work on values alone: ids and file names in both directions, the
 * choice of which times to drop, and the lookup from a typed date. The fixture tests then run a
 * real folder under a temporary directory, where one call makes the day's backup, rotates the
 * older ones and reports a failure as text. What a backup is and how old it is comes from its file
 * name, so the tests can plant files of any date. The last test checks which values a restore
 * takes over and which it leaves alone.
 */
#include "service/backups.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "os/sync_files.h"
#include "service/conflict_names.h"
#include "support/test_files.h"

namespace {

std::int64_t at(int year, int month, int day, int hour, int minute = 0) {
    return LocalTimeToMSecs({year, month, day, hour, minute, 0, 0});
}

LocalTime local(int year, int month, int day, int hour, int minute = 0) {
    return {year, month, day, hour, minute, 0, 0};
}

// What is left of `takenAt` once the rotation at `now` has run.
std::vector<std::int64_t> kept(std::vector<std::int64_t> takenAt, std::int64_t now,
                               int dayStartHour = 0) {
    // The result holds indexes into takenAt, not times, so the vector must stay in the same order
    // until they have been applied. Survivors keep their input order.
    const std::vector<std::size_t> removed = BackupsToRemove(takenAt, now, dayStartHour);
    std::vector<std::int64_t> left;
    for (std::size_t i = 0; i < takenAt.size(); ++i) {
        if (std::find(removed.begin(), removed.end(), i) == removed.end()) {
            left.push_back(takenAt[i]);
        }
    }
    return left;
}

}  // namespace

TEST(BackupNames, AreTheTimeTheyWereTakenAndNothingElseReadsAsOne) {
    // Without a number the id has no suffix; the 2 in the next call becomes "-2" at the very end,
    // after the before-restore mark.
    EXPECT_EQ(BackupId(local(2026, 12, 14, 10, 15), false), "2026-12-14_101500");
    EXPECT_EQ(BackupId(local(2026, 12, 14, 10, 15), true, 2), "2026-12-14_101500_before-restore-2");

    // Each id has a single spelling: "-2" is accepted, but "-1" and "-02" are refused. Dates are
    // checked against the calendar, so 29 February passes in 2028, a leap year, and fails in 2027;
    // hour 24, month 13 and year 0 fail too.
    const struct {
        const char* name;
        bool backup;
        bool beforeRestore;
    } cases[] = {
        {"2026-12-14_101500.ini", true, false},
        {"2026-12-14_101500-2.ini", true, false},
        {"2026-12-14_101500_before-restore.ini", true, true},
        {"2026-12-14_101500_before-restore-12.ini", true, true},
        {"2028-02-29_235959.ini", true, false},
        {"2026-12-14_101500.log", false, false},
        {"2026-12-14_101500-1.ini", false, false},
        {"2026-12-14_101500-02.ini", false, false},
        {"2026-12-14_101500_later.ini", false, false},
        {"2026-13-14_101500.ini", false, false},
        {"2027-02-29_101500.ini", false, false},
        {"2026-12-14_241500.ini", false, false},
        {"0000-01-01_000000.ini", false, false},
        {"2026-12-14_1015.ini", false, false},
        {"2026-12-14 101500.ini", false, false},
        {"plaudex.ini", false, false},
        {".2026-12-14_101500.ini.123-0.new", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Backup> backup = BackupOfFileName(c.name);
        ASSERT_EQ(backup.has_value(), c.backup);
        // Beside the INI by mistake, no name of ours is a sync tool's copy of it.
        EXPECT_FALSE(ClassifyConflictName(c.name, "plaudex.ini", true));
        // The round trip matters: the id taken from a name must give that same name back, number
        // and mark included.
        if (backup) {
            EXPECT_EQ(backup->beforeRestore, c.beforeRestore);
            EXPECT_EQ(backup->id + ".ini", c.name);
        }
    }
    const std::optional<Backup> backup = BackupOfFileName("2026-12-14_101500.ini");
    ASSERT_TRUE(backup);
    EXPECT_EQ(BackupTimeText(*backup), "2026/12/14 10:15:00");
    EXPECT_EQ(BackupLineName(*backup), "2026-12-14 10:15:00");
}

TEST(BackupRotation, KeepsSevenDaysAndTheLastOfEachOfEightWeeksBeforeThem) {
    // A backup every day at nine for 120 days, the rotation after each.
    std::vector<std::int64_t> takenAt;
    // 120 days from Thursday 1 January 2026 end on Thursday 30 April.
    const std::int64_t first = at(2026, 1, 1, 9);
    std::int64_t now = first;
    for (int day = 0; day < 120; ++day) {
        now = first + day * MSecsPerDay;
        takenAt.push_back(now);
        // Each day's survivors are the next day's input, as in real use. A Sunday dropped too
        // early could not come back later, so this catches mistakes that a single rotation over
        // 120 backups would miss.
        takenAt = kept(takenAt, now);
        ASSERT_LE(takenAt.size(), 15u) << "day " << day;
    }
    // Newest first, so that indexes 0 to 6 are the seven days and 7 to 14 the eight weeks.
    std::sort(takenAt.begin(), takenAt.end(), std::greater<>());
    ASSERT_EQ(takenAt.size(), 15u);
    const std::int64_t today = DayNumberOf(now);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(DayNumberOf(takenAt[i]), today - static_cast<std::int64_t>(i));
    }
    // Then the Sunday of each week before the one the seventh day falls in, week by week.
    const std::int64_t firstWeek = (today - 6 - 1) / 7;
    for (std::size_t i = 7; i < 15; ++i) {
        const std::int64_t day = DayNumberOf(takenAt[i]);
        EXPECT_EQ((day - 1) % 7, 6) << "a Sunday";
        EXPECT_EQ((day - 1) / 7, firstWeek - static_cast<std::int64_t>(i - 6));
    }
}

TEST(BackupRotation, CountsDaysAndWeeksThatHaveABackupNotTheCalendar) {
    // A Tuesday. The cases below rely on that for which days share a week: 40 and 39 days ago are
    // Thursday 21 and Friday 22 May, so a weekly rule would keep just the later one. Both stay
    // because four days with a backup do not fill the seven.
    const std::int64_t now = at(2026, 6, 30, 12);
    const auto daysAgo = [now](int days) { return now - days * MSecsPerDay; };
    const struct {
        const char* name;
        std::vector<std::int64_t> takenAt;
        std::vector<std::int64_t> kept;
    } cases[] = {
        {"four days of use in six weeks: all stay",
         {daysAgo(40), daysAgo(39), daysAgo(20), daysAgo(3)},
         {daysAgo(40), daysAgo(39), daysAgo(20), daysAgo(3)}},
        {"once a week for twenty weeks: seven days, then eight weeks",
         [&] {
             std::vector<std::int64_t> weekly;
             for (int week = 0; week < 20; ++week) {
                 weekly.push_back(daysAgo(7 * week));
             }
             return weekly;
         }(),
         [&] {
             std::vector<std::int64_t> weekly;
             // Weeks 0 to 6 fill the seven days and weeks 7 to 14 the eight weeks, 15 in all; the
             // oldest five go.
             for (int week = 0; week < 15; ++week) {
                 weekly.push_back(daysAgo(7 * week));
             }
             return weekly;
         }()},
        {"fifteen today (restores): the day's first and its latest nine",
         [&] {
             std::vector<std::int64_t> many;
             for (int i = 0; i < 15; ++i) {
                 many.push_back(at(2026, 6, 30, 8, i));
             }
             return many;
         }(),
         [&] {
             std::vector<std::int64_t> left{at(2026, 6, 30, 8, 0)};
             // Minutes 1 to 5 are the ones removed: the first of the day and its latest nine make
             // ten.
             for (int i = 6; i < 15; ++i) {
                 left.push_back(at(2026, 6, 30, 8, i));
             }
             return left;
         }()},
        {"a clock set back below seven later days: today's stays",
         {now + 1 * MSecsPerDay, now + 2 * MSecsPerDay, now + 3 * MSecsPerDay,
          now + 4 * MSecsPerDay, now + 5 * MSecsPerDay, now + 6 * MSecsPerDay,
          now + 7 * MSecsPerDay, now},
         {now + 1 * MSecsPerDay, now + 2 * MSecsPerDay, now + 3 * MSecsPerDay,
          now + 4 * MSecsPerDay, now + 5 * MSecsPerDay, now + 6 * MSecsPerDay,
          now + 7 * MSecsPerDay, now}},
    };
    // In the last case 1 to 7 July fill the seven days, and 30 June lies in the same week as 1
    // July, so neither count would save it. It stays because it is of the current day.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int64_t> left = kept(c.takenAt, now);
        std::vector<std::int64_t> expected = c.kept;
        // Both sides are sorted because the cases list their times in different orders; what
        // counts is which ones stay.
        std::sort(left.begin(), left.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(left, expected);
    }
}

TEST(BackupsMatching, TakeADateOrATimeWrittenAnyWayAndRefuseWhatNamesNone) {
    std::vector<Backup> backups;
    // Newest first. The matches are expected in this same order, as the two of 15 December show.
    for (const char* name : {"2026-12-15_090000_before-restore.ini", "2026-12-15_080000.ini",
                             "2026-12-14_101500.ini"}) {
        // The optional is dereferenced unchecked, so these names must have the valid form.
        backups.push_back(*BackupOfFileName(name));
    }
    // Separators may differ or be left out, and a time may stop after any whole part: "2026-12-15
    // 08" finds 08:00:00. Half a part is refused rather than taken as a prefix, so "2026-12-1"
    // does not find the 14th or 15th, nor "10:15:0" the backup of 10:15:00.
    const struct {
        const char* when;
        std::vector<std::string> ids;
    } cases[] = {
        {"2026-12-14", {"2026-12-14_101500"}},
        {"2026/12/14 10:15", {"2026-12-14_101500"}},
        {"20261214", {"2026-12-14_101500"}},
        {"2026-12-14_101500", {"2026-12-14_101500"}},
        {"2026-12-15", {"2026-12-15_090000_before-restore", "2026-12-15_080000"}},
        {"2026-12-15 08", {"2026-12-15_080000"}},
        {"2026-12-15T09:00:00", {"2026-12-15_090000_before-restore"}},
        {"2026-12-15_090000_before-restore", {"2026-12-15_090000_before-restore"}},
        {"2026-12-16", {}},
        {"2026-12-1", {}},
        {"2026-12-14 10:15:0", {}},
        {"yesterday", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        std::vector<std::string> ids;
        for (const Backup& backup : BackupsMatching(backups, c.when)) {
            ids.push_back(backup.id);
        }
        EXPECT_EQ(ids, c.ids);
    }
}

// Gives each test its own directory with an INI and a log. The state folder's path is only named
// here, not created, so a test can plant something in its place first.
class BackupFolderTest : public testing::Test {
protected:
    BackupFolderTest() {
        writeBytes(ini(), bytes);
        // Bytes that are not valid UTF-8, so a copy that converted text would differ from the log.
        writeBytes(log(), "2026/12/14 10:15:00 00000 => 00001 \x81\x75Walk\x81\x76\r\n");
    }
    std::string ini() const { return m_dir.file("plaudex.ini"); }
    std::string log() const { return m_dir.file("plaudex.log"); }
    std::string state() const { return m_dir.file("state"); }
    // A new object on each call, with nothing remembered from earlier ones; a second call
    // therefore stands for a restart.
    BackupFolder folder() const { return BackupFolder(ini(), log(), "plaudex", state()); }

    const std::string bytes = "[plaudex]\r\nPlaudex00=Walk\r\n[Walk]\r\nNowPoint=20\r\n";
    TempDir m_dir;
};

TEST_F(BackupFolderTest, IsMadeByTheDaysFirstSaveOnlyAcrossRestartsAndByTheDayStart) {
    {
        BackupFolder backups = folder();
        EXPECT_FALSE(backups.backUpOncePerDay("", local(2026, 12, 14, 9), 0)) << "nothing to keep";
        EXPECT_TRUE(backups.list().empty());
        // The return value is a failure to tell the user, so an empty one means no complaint, not
        // that a backup was made. The list shows that.
        EXPECT_FALSE(backups.backUpOncePerDay(bytes, local(2026, 12, 14, 10, 15), 0));
        EXPECT_FALSE(backups.backUpOncePerDay(bytes + "x", local(2026, 12, 14, 23, 59), 0));
        ASSERT_EQ(backups.list().size(), 1u);
        const Backup& backup = backups.list().front();
        EXPECT_EQ(backup.id, "2026-12-14_101500");
        // Still the content of 10:15: the later save with the extra "x" neither replaced the day's
        // backup nor added one.
        EXPECT_EQ(readBytes(backup.iniFile), bytes);
        EXPECT_EQ(readBytes(backup.logFile), readBytes(log()));
        EXPECT_EQ(FolderOfPath(backup.iniFile), backups.folder());
        // The backups lie two levels below the state folder.
        EXPECT_EQ(FolderOfPath(FolderOfPath(backups.folder())), state());
    }
    // A new process: the folder says the day has its backup. The person's day starts at
    // four, so three in the morning is still the 14th.
    BackupFolder restarted = folder();
    EXPECT_FALSE(restarted.backUpOncePerDay(bytes, local(2026, 12, 14, 18), 4));
    EXPECT_FALSE(restarted.backUpOncePerDay(bytes, local(2026, 12, 15, 3, 30), 4));
    EXPECT_EQ(restarted.list().size(), 1u);
    // At four exactly the 15th begins, so this save makes the second backup, which the list then
    // puts first.
    EXPECT_FALSE(restarted.backUpOncePerDay(bytes, local(2026, 12, 15, 4), 4));
    ASSERT_EQ(restarted.list().size(), 2u);
    EXPECT_EQ(restarted.list().front().id, "2026-12-15_040000");
}

TEST_F(BackupFolderTest, ThatCannotBeMadeIsSaidOnceAndNeverThrows) {
    // A file where the machine's folder belongs.
    writeBytes(state(), "");
    BackupFolder backups = folder();
    const std::optional<std::string> said =
        backups.backUpOncePerDay(bytes, local(2026, 12, 14, 9), 0);
    ASSERT_TRUE(said);
    EXPECT_NE(said->find(state()), std::string::npos) << *said;
    // Silent although it fails again, and so is the next day's attempt: the object remembers that
    // it has told the user.
    EXPECT_FALSE(backups.backUpOncePerDay(bytes, local(2026, 12, 14, 10), 0));
    EXPECT_FALSE(backups.backUpOncePerDay(bytes, local(2026, 12, 15, 10), 0));
    EXPECT_TRUE(backups.list().empty());
    // Once it can be made, the next save makes it.
    std::filesystem::remove(state());
    EXPECT_FALSE(backups.backUpOncePerDay(bytes, local(2026, 12, 15, 11), 0));
    EXPECT_EQ(backups.list().size(), 1u);
    // Before a restore the failure is thrown instead of returned, so the caller cannot carry on
    // unaware that there is no backup. The INI, a plain file, stands where the state folder should
    // be.
    EXPECT_THROW(BackupFolder(ini(), log(), "plaudex", ini())
                     .backUpBeforeRestore(bytes, local(2026, 12, 15, 12)),
                 std::runtime_error);
}

TEST_F(BackupFolderTest, CopiesTheLogOnlyUpToItsBound) {
    // One byte over the bound: the INI is still backed up, and an empty logFile says there is no
    // copy of the log. Exactly at the bound, below, it is copied whole.
    writeBytes(log(), std::string(kLogBackupBytes + 1, 'x'));
    BackupFolder backups = folder();
    EXPECT_FALSE(backups.backUpOncePerDay(bytes, local(2026, 12, 14, 9), 0));
    ASSERT_EQ(backups.list().size(), 1u);
    EXPECT_TRUE(backups.list().front().logFile.empty());
    writeBytes(log(), std::string(kLogBackupBytes, 'x'));
    EXPECT_FALSE(backups.backUpOncePerDay(bytes, local(2026, 12, 15, 9), 0));
    EXPECT_EQ(readBytes(backups.list().front().logFile).size(), kLogBackupBytes);
}

TEST_F(BackupFolderTest, RotationRemovesOldBackupsWithTheirLogsAndWhatAPowerCutLeft) {
    BackupFolder backups = folder();
    MakeFolders(backups.folder());
    const auto file = [&](const std::string& name) { return JoinPath(backups.folder(), name); };
    // Thirty days of backups made before, each with its log's copy.
    for (int day = 1; day <= 30; ++day) {
        // These files are all written now, so their age can come only from the November date in
        // the name.
        const std::string id = BackupId(local(2026, 11, day, 9), false);
        writeBytes(file(id + ".ini"), bytes);
        writeBytes(file(id + ".log"), "log");
    }
    // Empty (a power cut), a log's copy whose backup went by hand, and someone else's file.
    writeBytes(file("2026-12-01_090000.ini"), "");
    writeBytes(file("2026-11-02_120000.log"), "log");
    writeBytes(file("notes.txt"), "mine");
    // Listed by name, the empty one too, until the rotation.
    ASSERT_EQ(backups.list().size(), 31u);

    EXPECT_FALSE(backups.backUpOncePerDay(bytes, local(2026, 12, 2, 9), 0));
    std::set<std::string> left;
    for (const std::string& name : ListFolder(backups.folder())) {
        left.insert(name);
    }
    EXPECT_TRUE(left.contains("notes.txt"));
    EXPECT_FALSE(left.contains("2026-12-01_090000.ini"));
    EXPECT_FALSE(left.contains("2026-11-02_120000.log"));
    // The new one and the six days before it that have a backup (the week they reach
    // into keeps no other), then the latest of each week before: its Sunday.
    std::set<std::string> expected{"notes.txt"};
    // The empty backup of 1 December does not count as a day, so the seven reach back to Wednesday
    // 25 November. The 23rd and 24th share that week and go. Sundays 22, 15, 8 and 1 November
    // follow, four of the eight weeks allowed, which makes eleven backups with their logs.
    for (const char* id :
         {"2026-12-02_090000", "2026-11-30_090000", "2026-11-29_090000", "2026-11-28_090000",
          "2026-11-27_090000", "2026-11-26_090000", "2026-11-25_090000", "2026-11-22_090000",
          "2026-11-15_090000", "2026-11-08_090000", "2026-11-01_090000"}) {
        expected.insert(std::string(id) + ".ini");
        expected.insert(std::string(id) + ".log");
    }
    EXPECT_EQ(left, expected);
}

#ifndef _WIN32
// The link takes the very name the new backup would get, and its date is the same day. It must not
// count as that day's backup, so one is still made, under the next free number.
TEST_F(BackupFolderTest, NeverWritesThroughALinkNorTakesOneForABackup) {
    BackupFolder backups = folder();
    MakeFolders(backups.folder());
    const std::string victim = m_dir.file("victim");
    writeBytes(victim, "someone else's");
    std::filesystem::create_symlink(victim, JoinPath(backups.folder(), "2026-12-14_090000.ini"));

    EXPECT_FALSE(backups.backUpOncePerDay(bytes, local(2026, 12, 14, 9), 0));
    EXPECT_EQ(readBytes(victim), "someone else's");
    // The rotation leaves the link in place. The numbered backup counts as the newer of the two,
    // hence front and back below.
    ASSERT_EQ(backups.list().size(), 2u);
    EXPECT_EQ(backups.list().front().id, "2026-12-14_090000-2");
    EXPECT_EQ(readBytes(backups.list().front().iniFile), bytes);
    // Listed by its name, but never read through.
    EXPECT_THROW(backups.read(backups.list().back()), std::runtime_error);
    EXPECT_EQ(backups.read(backups.list().front()).actions[0].points, 20);
}
#endif

TEST_F(BackupFolderTest, ReadsOnlyACopyOfThisProgramsIni) {
    BackupFolder backups = folder();
    // Fatal on failure, because front() below needs a list that is not empty.
    ASSERT_FALSE(backups.backUpOncePerDay(bytes, local(2026, 12, 14, 9), 0));
    const BackupValues values = backups.read(backups.list().front());
    EXPECT_EQ(values.settings.actionNames[0], "Walk");
    EXPECT_EQ(values.actions[0].points, 20);

    Backup other = backups.list().front();
    // Only the path is swapped; the id stays valid. So the refusal must come from the content,
    // which has a section named "another" where "plaudex" is expected, and the message must name
    // the file.
    other.iniFile = m_dir.file("other.ini");
    writeBytes(other.iniFile, "[another]\r\nPlaudex00=Walk\r\n");
    try {
        backups.read(other);
        FAIL() << "a file of another program was read";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(other.iniFile), std::string::npos) << e.what();
    }
}

TEST(RestoreValues, TakeTheBackupsActionsCountsAndOptionsButNotThisMachinesRunRecord) {
    BackupValues backup;
    backup.settings.actionNames[0] = "Walk";
    backup.settings.allClickCount = 7;
    backup.settings.clickHistory = true;
    backup.settings.dayStartHour = 4;
    backup.settings.startCount = 3;
    backup.settings.lastStartedAt = "2026/12/01 09:00:00";
    backup.actions[0].name = "Walk";
    backup.actions[0].points = 20;

    // The current state differs from the backup in each field checked, so a value left over or
    // wrongly taken shows up.
    Settings settings;
    settings.actionNames[1] = "Read";
    settings.allClickCount = 99;
    settings.startCount = 40;
    settings.lastStartedAt = "2026/12/15 08:00:00";
    settings.installedAt = "2026/01/01 00:00:00";
    RewardSlots slots{};
    slots[1].name = "Read";
    RestoreValues(settings, slots, backup);

    EXPECT_EQ(settings.actionNames[0], "Walk");
    // Slot 1 is in use now but empty in the backup, so it must be cleared: a restore replaces the
    // actions and does not merge them.
    EXPECT_EQ(settings.actionNames[1], "");
    EXPECT_EQ(slots[0].points, 20);
    EXPECT_FALSE(slots[1].registered());
    // The click count goes down from 99 to 7, as it belongs to the restored data, while the start
    // count stays at 40.
    EXPECT_EQ(settings.allClickCount, 7);
    EXPECT_TRUE(settings.clickHistory);
    EXPECT_EQ(settings.dayStartHour, 4);
    EXPECT_EQ(settings.startCount, 40);
    EXPECT_EQ(settings.lastStartedAt, "2026/12/15 08:00:00");
    EXPECT_EQ(settings.installedAt, "2026/01/01 00:00:00");
}
