#include "service/merge_on_disk.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>

#include "os/file_io.h"
#include "os/sync_files.h"
#include "service/conflict_names.h"
#include "service/ini_store.h"
#include "service/machine_id.h"
#include "service/shared_folder.h"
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

// What the program does at a look that finds work: one commit of the store through the
// shared folder, as this machine (its name kept in `machineFolder`).
std::vector<CopyMerge> mergeOnDisk(const SyncFiles& files, const std::string& machineFolder) {
    Settings settings;
    RewardSlots slots{};
    IniStore store(settings, slots, files.iniFile, files.settingsSection);
    SharedFolder shared(files, machineFolder);
    store.ShareThrough(&shared);
    store.Load();
    try {
        store.Commit();
    } catch (const std::exception& e) {
        CopyMerge failed;
        failed.problem = e.what();
        std::vector<CopyMerge> news = shared.takeNews();
        news.insert(news.begin(), failed);
        return news;
    }
    return shared.takeNews();
}

const CopyMerge* find(const std::vector<CopyMerge>& news, CopyMerge::Kind kind) {
    for (const CopyMerge& copy : news) {
        if (copy.kind == kind) {
            return &copy;
        }
    }
    return nullptr;
}

// A synced folder after two machines counted apart: a's INI and log kept, b's set aside
// by Syncthing, both journals arrived. This test process is machine a.
struct SyncedFolder {
    TempDir dir;
    std::string machineFolder = dir.file("state");
    Machine a = machine(LoadOrCreateMachineName(machineFolder));
    Machine b = machine("bb");
    SyncFiles files;

    SyncedFolder() {
        a.count("Walk");
        b.count("Run");
        b.count("Run");
        files = {dir.file("plaudex.ini"), dir.file("plaudex.log"), kSettings};
        writeBytes(files.iniFile, a.ini);
        writeBytes(dir.file(kCopyName), b.ini);
        writeBytes(files.logFile, kLogA);
        writeBytes(dir.file(kLogCopyName), kLogB);
        writeJournal(a);
        writeJournal(b);
    }
    void writeJournal(const Machine& m) {
        MakeFolders(dir.file("plaudex.journal"));
        std::string bytes;
        for (const JournalEvent& event : m.journal.events) {
            bytes += FormatJournalLine(event);
        }
        writeBytes(JoinPath(dir.file("plaudex.journal"), m.name + ".log"), bytes);
    }
    std::vector<CopyMerge> merge() const { return mergeOnDisk(files, machineFolder); }
    std::string merged(const std::string& name) const {
        return JoinPath(dir.file("plaudex.merged"), name);
    }
    void expectMergedOnce() const {
        const std::string ini = readBytes(files.iniFile);
        EXPECT_EQ(read(ini, "Walk", "NowPoint"), 11);
        EXPECT_EQ(read(ini, "Run", "NowPoint"), 30);
        EXPECT_EQ(read(ini, kSettings, "AllClickCounter"), 13);
        EXPECT_EQ(ParseVersionVector(text(ini, kSettings, "Merged")),
                  (VersionVector{{a.name, 1}, {"bb", 2}}));
        EXPECT_EQ(readBytes(files.logFile), kLogA + kLogB);
        EXPECT_FALSE(fileExists(dir.file(kCopyName)));
        EXPECT_FALSE(fileExists(dir.file(kLogCopyName)));
    }
};

TEST(MergeOnDisk, MergesEachCopyThenKeepsItAside) {
    SyncedFolder folder;
    const std::vector<CopyMerge> news = folder.merge();
    folder.expectMergedOnce();
    const CopyMerge* ini = find(news, CopyMerge::Kind::IniCopy);
    ASSERT_NE(ini, nullptr);
    EXPECT_EQ(ini->movedTo, folder.merged(kCopyName));
    ASSERT_TRUE(ini->ini);
    EXPECT_EQ(ini->ini->added[0].counts, 2);
    ASSERT_NE(find(news, CopyMerge::Kind::LogCopy), nullptr);
    // Never deleted: both copies sit in plaudex.merged/ as they were.
    EXPECT_EQ(readBytes(folder.merged(kCopyName)), folder.b.ini);
    EXPECT_EQ(readBytes(folder.merged(kLogCopyName)), kLogB);

    // The next look finds nothing and changes nothing.
    const std::string ini2 = readBytes(folder.files.iniFile);
    EXPECT_TRUE(folder.merge().empty());
    EXPECT_EQ(readBytes(folder.files.iniFile), ini2);
}

// A kill after the commit and before the move leaves the copy where it was: the next run
// merges it again, which adds nothing, and moves it (beside the one already kept). The
// same for the log's copy, whose lines come once.
TEST(MergeOnDisk, ARepeatAfterAKillBeforeTheMoveAddsNothing) {
    SyncedFolder folder;
    folder.merge();
    writeBytes(folder.dir.file(kCopyName), folder.b.ini);
    writeBytes(folder.dir.file(kLogCopyName), kLogB);
    const std::vector<CopyMerge> again = folder.merge();
    folder.expectMergedOnce();
    const CopyMerge* ini = find(again, CopyMerge::Kind::IniCopy);
    ASSERT_NE(ini, nullptr);
    EXPECT_FALSE(ini->ini->changed);
    EXPECT_EQ(ini->movedTo, folder.merged("plaudex.sync-conflict-20261214-101500-BBBBBBB.2.ini"));
}

// A kill while the merged INI is written (here: just before its rename) leaves the old
// file and the copy in place; the next run does the whole merge.
TEST(MergeOnDisk, AKillDuringTheCommitLeavesTheStateBefore) {
    SyncedFolder folder;
    const std::string before = readBytes(folder.files.iniFile);
    g_iniCommitHookForTesting = [](const std::string&) { throw std::runtime_error("killed"); };
    const std::vector<CopyMerge> failed = folder.merge();
    g_iniCommitHookForTesting = nullptr;
    ASSERT_FALSE(failed.empty());
    EXPECT_NE(failed[0].problem, "");
    EXPECT_EQ(readBytes(folder.files.iniFile), before);
    EXPECT_TRUE(fileExists(folder.dir.file(kCopyName)));
    EXPECT_EQ(readBytes(folder.files.logFile), kLogA);

    folder.merge();
    folder.expectMergedOnce();
}

TEST(MergeOnDisk, ACopyAheadOfItsJournalStaysUntilTheJournalArrives) {
    SyncedFolder folder;
    const JournalEvent last = folder.b.journal.events.back();
    folder.b.journal.events.pop_back();
    folder.writeJournal(folder.b);
    const std::string before = readBytes(folder.files.iniFile);
    const std::vector<CopyMerge> waiting = folder.merge();
    const CopyMerge* ini = find(waiting, CopyMerge::Kind::IniCopy);
    ASSERT_NE(ini, nullptr);
    EXPECT_NE(ini->problem, "");
    EXPECT_EQ(read(readBytes(folder.files.iniFile), "Run", "NowPoint"),
              read(before, "Run", "NowPoint"));
    EXPECT_TRUE(fileExists(folder.dir.file(kCopyName)));
    // Said once, not at every look.
    EXPECT_EQ(find(folder.merge(), CopyMerge::Kind::IniCopy) == nullptr, false)
        << "a new process says it again";

    folder.b.journal.events.push_back(last);  // the sync tool brought the rest
    folder.writeJournal(folder.b);
    folder.merge();
    EXPECT_EQ(read(readBytes(folder.files.iniFile), "Run", "NowPoint"), 30);
    EXPECT_FALSE(fileExists(folder.dir.file(kCopyName)));
}

TEST(MergeOnDisk, ThisMachinesOwnEventsTheIniLacksAreAdded) {
    SyncedFolder folder;
    std::filesystem::remove(folder.dir.file(kCopyName));
    std::filesystem::remove(folder.dir.file(kLogCopyName));
    const std::string before = folder.a.ini;
    folder.a.count("Walk");  // journal written, INI commit lost to a kill
    folder.writeJournal(folder.a);
    writeBytes(folder.files.iniFile, before);
    folder.merge();
    const std::string ini = readBytes(folder.files.iniFile);
    EXPECT_EQ(read(ini, "Walk", "NowPoint"), 12);
    EXPECT_EQ(ParseVersionVector(text(ini, kSettings, "Merged")),
              (VersionVector{{folder.a.name, 2}}));
}

// What arrives from another machine is read only as what it claims to be: a copy that is
// a link (Syncthing carries links as links) or larger than any file of ours is refused
// and said once, and stays; nothing of it reaches our files.
#ifndef _WIN32
TEST(MergeOnDisk, ACopyThatIsALinkOrHugeIsRefusedAndSaid) {
    SyncedFolder folder;
    std::filesystem::remove(folder.dir.file(kCopyName));
    std::filesystem::remove(folder.dir.file(kLogCopyName));
    writeBytes(folder.dir.file("secret"), "ssh-ed25519 AAAA private\r\n");
    std::filesystem::create_symlink(folder.dir.file("secret"), folder.dir.file(kLogCopyName));
    std::filesystem::create_symlink(folder.dir.file("secret"), folder.dir.file(kCopyName));
    {
        std::FILE* big = std::fopen(folder.dir.file("plaudex (1).log").c_str(), "wb");
        ASSERT_NE(big, nullptr);
        std::fseek(big, static_cast<long>(kLogCopyBytes), SEEK_SET);
        std::fputc('\n', big);
        std::fclose(big);
    }
    const std::string log = readBytes(folder.files.logFile);
    const std::vector<CopyMerge> news = folder.merge();
    EXPECT_EQ(readBytes(folder.files.logFile), log);
    int refused = 0;
    for (const CopyMerge& copy : news) {
        refused += copy.kind == CopyMerge::Kind::Refused ||
                   (copy.kind == CopyMerge::Kind::LogCopy && !copy.problem.empty());
    }
    EXPECT_EQ(refused, 3);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.dir.file(kCopyName))) << "left in place";
}
#endif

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
    a.second = 4 * 60;
    a.count(walk);
    b.count(walk);
    b.count(walk);
    const std::string journals = dir.file("plaudex.journal");
    for (const Machine* m : {&a, &b}) {
        Journal journal(journals, m->name);
        for (const JournalEvent& event : m->journal.events) {
            ASSERT_EQ(journal.append({event}, 0), event.seq);
        }
    }
    const auto logLine = [&](const char* time, const char* from, const char* to) {
        return std::string(time) + " " + from + " => " + to + " " + sjis("「" + walk + "」") +
               "\r\n";
    };
    const SyncFiles files{dir.file("plaudex.ini"), dir.file("plaudex.log"), kSettings};
    writeBytes(files.iniFile, a.ini);
    writeBytes(files.logFile, logLine("2026/12/14 10:05:00", "00010", "00012"));
    writeBytes(dir.file("plaudex (Ann's conflicted copy 2026-12-14).ini"), b.ini);
    writeBytes(dir.file("plaudex (Ann's conflicted copy 2026-12-14).log"),
               logLine("2026/12/14 10:01:00", "00010", "00012") +
                   logLine("2026/12/14 10:02:00", "00012", "00014"));

    mergeOnDisk(files, dir.file("state"));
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
        const auto sync = [&] {
            const std::string command = "python3 '" + script + "' --naming " + naming +
                                        " --state '" + dir.file("state.json") + "' '" + sideA +
                                        "' '" + sideB + "' 2>/dev/null";
            ASSERT_EQ(std::system(command.c_str()), 0);
        };
        const auto act = [&](Machine& m, const std::string& side, const std::string& log) {
            m.count("Walk");
            Journal journal(JoinPath(side, "plaudex.journal"), m.name);
            journal.append({m.journal.events.back()}, 0);
            writeBytes(JoinPath(side, "plaudex.ini"), m.ini);
            writeBytes(JoinPath(side, "plaudex.log"),
                       readBytes(JoinPath(side, "plaudex.log")) + log);
        };
        writeBytes(JoinPath(sideA, "plaudex.ini"), kStart);
        // The history both had: a count before the machines parted.
        const std::string shared = "2026/12/14 09:00:00 00009 => 00010 \x81\x75Walk\x81\x76\r\n";
        writeBytes(JoinPath(sideA, "plaudex.log"), shared);
        sync();
        Machine a = machine("aa");
        Machine b = machine("bb");
        act(a, sideA, "2026/12/14 10:01:00 00010 => 00011 a\r\n");
        act(b, sideB, "2026/12/14 10:02:00 00010 => 00011 b\r\n");
        act(b, sideB, "2026/12/14 10:03:00 00011 => 00012 b\r\n");
        // b's files are the newer: a's become the copies.
        for (const char* name : {"plaudex.ini", "plaudex.log"}) {
            std::filesystem::last_write_time(
                JoinPath(sideB, name),
                std::filesystem::last_write_time(JoinPath(sideA, name)) + std::chrono::seconds(5));
        }
        sync();
        const std::vector<CopyMerge> news =
            mergeOnDisk({JoinPath(sideA, "plaudex.ini"), JoinPath(sideA, "plaudex.log"), kSettings},
                        dir.file("state"));
        ASSERT_EQ(news.size(), 2u);
        EXPECT_EQ(news[0].problem, "");
        EXPECT_EQ(news[1].problem, "");
        sync();
        for (const std::string& side : {sideA, sideB}) {
            const std::string ini = readBytes(JoinPath(side, "plaudex.ini"));
            EXPECT_EQ(read(ini, "Walk", "NowPoint"), 13);
            EXPECT_EQ(read(ini, kSettings, "AllClickCounter"), 13);
            EXPECT_EQ(readBytes(JoinPath(side, "plaudex.log")),
                      shared + "2026/12/14 10:01:00 00010 => 00011 a\r\n" +
                          "2026/12/14 10:02:00 00010 => 00011 b\r\n" +
                          "2026/12/14 10:03:00 00011 => 00012 b\r\n");
            std::vector<std::string> kept = ListFolder(JoinPath(side, "plaudex.merged"));
            std::erase_if(kept, [](const std::string& name) { return name.front() == '.'; });
            EXPECT_EQ(kept.size(), 2u);
            EXPECT_TRUE(FindConflictCopies(side, "plaudex.ini", kSettings).empty());
        }
    }
}

}  // namespace
#endif
