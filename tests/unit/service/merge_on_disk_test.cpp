#include "service/merge_on_disk.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>

#include "os/file_io.h"
#include "os/sync_files.h"
#include "service/conflict_names.h"
#include "support/test_files.h"
#include "unit/service/machines.h"

namespace {

using namespace sync_test;

const char* const kCopyName = "plaudex.sync-conflict-20261214-101500-BBBBBBB.ini";
const char* const kLogCopyName = "plaudex.sync-conflict-20261214-101500-BBBBBBB.log";
// Earlier than the line in kLogB, so a log merged in order of time is simply the first followed by
// the second.
const std::string kLogA = "2026/12/14 10:01:00 00010 => 00011 \x81\x75Walk\x81\x76\r\n";
const std::string kLogB = "2026/12/14 10:02:00 00020 => 00025 \x81\x75Run\x81\x76\r\n";

// A synced folder after two machines counted apart: a's INI and log kept, b's set aside
// by Syncthing, both journals arrived.
struct SyncedFolder {
    TempDir dir;
    Machine a = machine("aa");
    Machine b = machine("bb");
    SyncFiles files;

    SyncedFolder() {
        // From the common start, Walk goes from 10 to 11 on a, and Run from 20 to 30 on b at 5
        // points a count. Together that is three clicks on top of 10, the sums expectMergedOnce
        // looks for.
        a.count("Walk");
        b.count("Run");
        b.count("Run");
        files = {dir.file("plaudex.ini"), dir.file("plaudex.log"), kSettings, ""};
        writeBytes(files.iniFile, a.ini);
        writeBytes(dir.file(kCopyName), b.ini);
        writeBytes(files.logFile, kLogA);
        writeBytes(dir.file(kLogCopyName), kLogB);
        writeJournal(a);
        writeJournal(b);
    }
    // Writes the file anew from the events in memory, so a test can shorten or extend a journal
    // and call this again.
    void writeJournal(const Machine& m) {
        MakeFolders(dir.file("plaudex.journal"));
        std::string bytes;
        for (const JournalEvent& event : m.journal.events) {
            bytes += FormatJournalLine(event);
        }
        writeBytes(JoinPath(dir.file("plaudex.journal"), m.name + ".log"), bytes);
    }
    std::string merged(const std::string& name) const {
        return JoinPath(dir.file("plaudex.merged"), name);
    }
    // The full result of one merge. Because it checks exact sums, an event added twice fails here
    // just as a lost one does.
    void expectMergedOnce() const {
        const std::string ini = readBytes(files.iniFile);
        EXPECT_EQ(read(ini, "Walk", "NowPoint"), 11);
        EXPECT_EQ(read(ini, "Run", "NowPoint"), 30);
        EXPECT_EQ(read(ini, kSettings, "AllClickCounter"), 13);
        EXPECT_EQ(ParseVersionVector(text(ini, kSettings, "Merged")),
                  (VersionVector{{"aa", 1}, {"bb", 2}}));
        EXPECT_EQ(readBytes(files.logFile), kLogA + kLogB);
        EXPECT_FALSE(fileExists(dir.file(kCopyName)));
        EXPECT_FALSE(fileExists(dir.file(kLogCopyName)));
    }
};

TEST(MergeOnDisk, MergesEachCopyThenKeepsItAside) {
    SyncedFolder folder;
    const SyncMergeReport report = MergeConflictCopies(folder.files);
    folder.expectMergedOnce();
    // The INI copy comes first and the log copy second; the indexes below rely on that order.
    ASSERT_EQ(report.copies.size(), 2u);
    EXPECT_EQ(report.copies[0].movedTo, folder.merged(kCopyName));
    ASSERT_TRUE(report.copies[0].ini);
    // Only b's two counts are new, since the kept INI already holds a's event.
    EXPECT_EQ(report.copies[0].ini->added[0].counts, 2);
    EXPECT_TRUE(report.copies[1].isLog);
    // Never deleted: both copies sit in plaudex.merged/ as they were.
    EXPECT_EQ(readBytes(folder.merged(kCopyName)), folder.b.ini);
    EXPECT_EQ(readBytes(folder.merged(kLogCopyName)), kLogB);

    // The next look finds nothing and changes nothing.
    const std::string ini = readBytes(folder.files.iniFile);
    EXPECT_TRUE(MergeConflictCopies(folder.files).copies.empty());
    EXPECT_EQ(readBytes(folder.files.iniFile), ini);
}

// A kill after the commit and before the move leaves the copy where it was: the next run
// merges it again, which adds nothing, and moves it (beside the one already kept).
TEST(MergeOnDisk, ARepeatAfterAKillBeforeTheMoveAddsNothing) {
    SyncedFolder folder;
    MergeConflictCopies(folder.files);
    // Putting both copies back after a finished merge gives the state a kill before the move would
    // leave: merged INI and log, copies still in the folder.
    writeBytes(folder.dir.file(kCopyName), folder.b.ini);
    writeBytes(folder.dir.file(kLogCopyName), kLogB);
    const SyncMergeReport again = MergeConflictCopies(folder.files);
    folder.expectMergedOnce();
    ASSERT_EQ(again.copies.size(), 2u);
    // The INI already says bb:2, so the copy's events are known and nothing is added.
    EXPECT_FALSE(again.copies[0].ini->changed);
    // The plain name is taken in plaudex.merged by the first run, so a .2 goes in before the
    // extension and the earlier copy is not overwritten.
    EXPECT_EQ(again.copies[0].movedTo,
              folder.merged("plaudex.sync-conflict-20261214-101500-BBBBBBB.2.ini"));
}

// A kill while the merged INI is written (here: just before its rename) leaves the old
// file and the copy in place; the next run does the whole merge.
TEST(MergeOnDisk, AKillDuringTheCommitLeavesTheStateBefore) {
    SyncedFolder folder;
    const std::string before = readBytes(folder.files.iniFile);
    // The hook is global and has to be cleared right after the merge, or each later INI commit in
    // this process would throw too.
    g_iniCommitHookForTesting = [](const std::string&) { throw std::runtime_error("killed"); };
    const SyncMergeReport failed = MergeConflictCopies(folder.files);
    g_iniCommitHookForTesting = nullptr;
    ASSERT_EQ(failed.copies.size(), 2u);
    // The exception does not leave MergeConflictCopies; it ends up as the text of the problem, and
    // an empty movedTo shows the copy was not put away.
    EXPECT_NE(failed.copies[0].problem, "");
    EXPECT_EQ(failed.copies[0].movedTo, "");
    EXPECT_EQ(readBytes(folder.files.iniFile), before);
    EXPECT_TRUE(fileExists(folder.dir.file(kCopyName)));
    // The log waits as well, so it does not show b's lines while the INI lacks b's counts.
    EXPECT_EQ(readBytes(folder.files.logFile), kLogA);

    MergeConflictCopies(folder.files);
    folder.expectMergedOnce();
}

TEST(MergeOnDisk, ACopyAheadOfItsJournalStaysUntilTheJournalArrives) {
    SyncedFolder folder;
    // Taken by value, because pop_back destroys the element in the vector.
    const JournalEvent last = folder.b.journal.events.back();
    folder.b.journal.events.pop_back();
    // The journal now ends at event 1 while b's INI says bb:2, so one count in the copy has no
    // event to explain it.
    folder.writeJournal(folder.b);
    const std::string before = readBytes(folder.files.iniFile);
    const SyncMergeReport waiting = MergeConflictCopies(folder.files);
    EXPECT_NE(waiting.copies[0].problem, "");
    // Nothing is merged in part: the event that is there waits too, and the INI keeps its bytes.
    EXPECT_EQ(readBytes(folder.files.iniFile), before);
    EXPECT_TRUE(fileExists(folder.dir.file(kCopyName)));

    folder.b.journal.events.push_back(last);  // the sync tool brought the rest
    folder.writeJournal(folder.b);
    MergeConflictCopies(folder.files);
    EXPECT_EQ(read(readBytes(folder.files.iniFile), "Run", "NowPoint"), 30);
    EXPECT_FALSE(fileExists(folder.dir.file(kCopyName)));
}

TEST(MergeOnDisk, ThisMachinesOwnEventsTheIniLacksAreAdded) {
    SyncedFolder folder;
    // This text holds aa:1 and NowPoint=11. Writing it back below, after the journal has gained
    // event 2, leaves the INI one event behind.
    const std::string before = folder.a.ini;
    folder.a.count("Walk");  // journal written, INI commit lost to a kill
    folder.writeJournal(folder.a);
    writeBytes(folder.files.iniFile, before);
    // Tells the merge which journal is this machine's own; the fixture leaves the name empty.
    folder.files.machine = "aa";
    const SyncMergeReport report = MergeConflictCopies(folder.files);
    ASSERT_TRUE(report.caughtUp);
    const std::string ini = readBytes(folder.files.iniFile);
    // The start value 10 plus both of a's counts at one point each. The copy from b is merged in
    // the same run, which is why bb:2 appears below.
    EXPECT_EQ(read(ini, "Walk", "NowPoint"), 12);
    EXPECT_EQ(ParseVersionVector(text(ini, kSettings, "Merged")),
              (VersionVector{{"aa", 2}, {"bb", 2}}));
}

TEST(MergeOnDisk, TheWatchLooksAgainOnlyWhenTheFolderChanged) {
    SyncedFolder folder;
    ConflictCopyWatch watch(folder.files);
    EXPECT_TRUE(watch.folderChanged()) << "the first look always reads";
    // Where file times are coarse, an unchanged time does not prove an unchanged folder, so a
    // second look may read again; the quiet answer is expected only with fine times.
    const bool coarse = IdentifyFile(folder.dir.path()).coarseTime;
    if (!coarse) {
        EXPECT_FALSE(watch.folderChanged());
    }
    writeBytes(folder.dir.file("plaudex (1).ini"), folder.b.ini);
    EXPECT_TRUE(watch.folderChanged());
}

}  // namespace

namespace {

std::string golden(const std::string& name) {
    return readBytes(std::string(PLAUDEX_TEST_DATA_DIR) + "/sync/" + name);
}

// The journal and the merged files are the format: the same bytes on every system (this
// runs on Linux and under Wine), CP932 names, CR LF.
TEST(MergeOnDisk, TheJournalAndTheMergedFilesAreTheSameBytesEverywhere) {
    TempDir dir;
    const std::string walk = "散歩";
    const std::string start =
        "[plaudex]\r\nAllClickCounter=10\r\nAllPointCounter=30\r\nPlaudex00=" + sjis(walk) +
        "\r\n[" + sjis(walk) + "]\r\nPoint=2\r\nNowPoint=10\r\nLastPointUpDateTime=\r\n";
    Machine a = machine("aa", start);
    Machine b = machine("bb", start);
    // Puts a's count at 10:05, after b's at 10:01 and 10:02, so the copy's log lines have to go in
    // before the line already there.
    a.minute = 4;
    a.count(walk);
    b.count(walk);
    b.count(walk);
    const std::string journals = dir.file("plaudex.journal");
    for (const Machine* m : {&a, &b}) {
        Journal journal(journals, m->name);
        for (const JournalEvent& event : m->journal.events) {
            // These journals are written by the real append, which gives its own numbers. They
            // must match the simulated ones, because each INI's Merged= key was built from those.
            ASSERT_EQ(journal.append(event), event.seq);
        }
    }
    const auto logLine = [&](const char* time, const char* from, const char* to) {
        return std::string(time) + " " + from + " => " + to + " " + sjis("「" + walk + "」") +
               "\r\n";
    };
    const SyncFiles files{dir.file("plaudex.ini"), dir.file("plaudex.log"), kSettings, "aa"};
    writeBytes(files.iniFile, a.ini);
    writeBytes(files.logFile, logLine("2026/12/14 10:05:00", "00010", "00012"));
    // The apostrophe, spaces and brackets belong to the naming being tested. INI and log copies
    // carry the same middle part.
    writeBytes(dir.file("plaudex (Ann's conflicted copy 2026-12-14).ini"), b.ini);
    writeBytes(dir.file("plaudex (Ann's conflicted copy 2026-12-14).log"),
               logLine("2026/12/14 10:01:00", "00010", "00012") +
                   logLine("2026/12/14 10:02:00", "00012", "00014"));

    MergeConflictCopies(files);
    EXPECT_EQ(readBytes(JoinPath(journals, "bb.log")), golden("journal_bb.log"));
    EXPECT_EQ(readBytes(files.iniFile), golden("merged.ini"));
    EXPECT_EQ(readBytes(files.logFile), golden("merged.log"));
}

}  // namespace

#ifndef _WIN32
namespace {

// Two machines' folders, synced by the stand-in sync tool with each tool's naming: the
// copy it leaves is found and merged, and the next sync brings the sum to both sides.
TEST(MergeOnDisk, EachToolsCopyFromTheStandInSyncToolIsMerged) {
    if (std::system("python3 --version >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 runs the stand-in sync tool";
    }
    const std::string script =
        std::string(PLAUDEX_TEST_DATA_DIR) + "/../e2e/support/sync_folders.py";
    for (const char* naming : {"syncthing", "syncthing-old", "dropbox", "nextcloud",
                               "nextcloud-user", "nextcloud-old", "onedrive", "gdrive"}) {
        SCOPED_TRACE(naming);
        TempDir dir;
        const std::string sideA = dir.file("a");
        const std::string sideB = dir.file("b");
        MakeFolders(sideA);
        MakeFolders(sideB);
        // The paths stand in single quotes for the shell, so they must not contain one. A failed
        // assertion in here leaves only the lambda, and the test itself runs on.
        const auto sync = [&] {
            const std::string command = "python3 '" + script + "' --naming " + naming +
                                        " --state '" + dir.file("state.json") + "' '" + sideA +
                                        "' '" + sideB + "' 2>/dev/null";
            ASSERT_EQ(std::system(command.c_str()), 0);
        };
        // One count as the program would leave it on a side: the event appended to the journal,
        // then the INI, then the log with one line more.
        const auto act = [&](Machine& m, const std::string& side, const std::string& log) {
            m.count("Walk");
            Journal journal(JoinPath(side, "plaudex.journal"), m.name);
            journal.append(m.journal.events.back());
            writeBytes(JoinPath(side, "plaudex.ini"), m.ini);
            writeBytes(JoinPath(side, "plaudex.log"),
                       readBytes(JoinPath(side, "plaudex.log")) + log);
        };
        writeBytes(JoinPath(sideA, "plaudex.ini"), kStart);
        writeBytes(JoinPath(sideA, "plaudex.log"), kLogA);
        // Gives both sides the same starting files, so that the changes made next count as a
        // conflict and not as new files.
        sync();
        Machine a = machine("aa");
        Machine b = machine("bb");
        act(a, sideA, "2026/12/14 10:01:00 00010 => 00011 a\r\n");
        act(b, sideB, "2026/12/14 10:02:00 00010 => 00011 b\r\n");
        act(b, sideB, "2026/12/14 10:03:00 00011 => 00012 b\r\n");
        // b's files are the newer: a's become the copies.
        for (const char* name : {"plaudex.ini", "plaudex.log"}) {
            // Times are set outright, five seconds apart, so which side wins does not depend on
            // how fast the test runs.
            std::filesystem::last_write_time(
                JoinPath(sideB, name),
                std::filesystem::last_write_time(JoinPath(sideA, name)) + std::chrono::seconds(5));
        }
        sync();
        // Only side a merges. Its plaudex.ini is b's by now and its own count sits in the copy;
        // the sync that follows carries the result to side b.
        const SyncMergeReport report = MergeConflictCopies(
            {JoinPath(sideA, "plaudex.ini"), JoinPath(sideA, "plaudex.log"), kSettings, "aa"});
        ASSERT_EQ(report.copies.size(), 2u);
        EXPECT_EQ(report.copies[0].problem, "");
        sync();
        for (const std::string& side : {sideA, sideB}) {
            const std::string ini = readBytes(JoinPath(side, "plaudex.ini"));
            // 10 at the start, one count from a and two from b make 13; the clicks reach 13 the
            // same way.
            EXPECT_EQ(read(ini, "Walk", "NowPoint"), 13);
            EXPECT_EQ(read(ini, kSettings, "AllClickCounter"), 13);
            EXPECT_EQ(readBytes(JoinPath(side, "plaudex.log")),
                      kLogA + "2026/12/14 10:01:00 00010 => 00011 a\r\n" +
                          "2026/12/14 10:02:00 00010 => 00011 b\r\n" +
                          "2026/12/14 10:03:00 00011 => 00012 b\r\n");
            // The INI and log copies put aside on side a reach side b as well, and neither side
            // takes them for new conflict copies.
            EXPECT_EQ(ListFolder(JoinPath(side, "plaudex.merged")).size(), 2u);
            EXPECT_TRUE(FindConflictCopies(side, "plaudex.ini", kSettings).empty());
        }
    }
}

}  // namespace
#endif
