#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "behaviour/program_fixture.h"
#include "os/sync_files.h"

namespace fs = std::filesystem;

namespace {

// What the sync tool carries: the program's files and the tool's own marker.
bool synced(const fs::path& relative) {
    const std::string first = relative.begin()->string();
    return first.rfind("plaudex.", 0) == 0 || first.rfind("plaudex ", 0) == 0 ||
           first == ".stfolder";
}

std::vector<fs::path> syncedFiles(const fs::path& root) {
    std::vector<fs::path> files;
    if (!fs::exists(root)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path relative = fs::relative(entry.path(), root);
        if (synced(relative) && entry.is_regular_file()) {
            files.push_back(relative);
        }
    }
    return files;
}

void copyFile(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    // By hand: copy_file's overwrite fails under mingw's library when the target exists.
    writeBytes(to.string(), readBytes(from.string()));
}

}  // namespace

// Two machines sharing one folder through a sync tool. Each machine is a folder of its
// own and a machine-bound state folder of its own; the program runs on one at a time in
// the fixture's folder, restarted in between, and a stand-in for Syncthing carries the
// files across: a file changed on one side only is copied, and when both changed the INI
// or the log, the winner's version stays and the other becomes a conflict copy on both.
class TwoMachinesTest : public ProgramTest {
protected:
    struct Machine {
        std::string name;
        TempDir folder;
        TempDir state;
    };

    TwoMachinesTest() {
        // Syncthing's marker: the folder is shared from the first count on.
        writeBytes(desk.folder.file(".stfolder"), "");
        writeBytes(laptop.folder.file(".stfolder"), "");
    }
    ~TwoMachinesTest() override { SetMachineStateFolderForTesting(""); }

    // The program's folder takes the machine's files; a new process of that machine.
    void enter(Machine& machine) {
        for (const fs::path& name : syncedFiles(m_dir.path())) {
            fs::remove(fs::path(m_dir.path()) / name);
        }
        for (const char* folder : {"plaudex.journal", "plaudex.merged"}) {
            fs::remove_all(fs::path(m_dir.path()) / folder);
        }
        for (const fs::path& name : syncedFiles(machine.folder.path())) {
            copyFile(fs::path(machine.folder.path()) / name, fs::path(m_dir.path()) / name);
        }
        SetMachineStateFolderForTesting(machine.state.file("plaudex"));
        newProcess();
    }
    // The machine's folder takes what the program left (after its exit or a kill).
    void leave(Machine& machine) {
        for (const fs::path& name : syncedFiles(machine.folder.path())) {
            fs::remove(fs::path(machine.folder.path()) / name);
        }
        for (const fs::path& name : syncedFiles(m_dir.path())) {
            copyFile(fs::path(m_dir.path()) / name, fs::path(machine.folder.path()) / name);
        }
    }
    // The stand-in sync tool meets both machines: `winner`'s INI and log are kept where
    // both changed them, and the other's become Syncthing's conflict copies on both.
    void sync(Machine& winner, Machine& other) {
        std::vector<fs::path> names = syncedFiles(winner.folder.path());
        for (const fs::path& name : syncedFiles(other.folder.path())) {
            names.push_back(name);
        }
        for (const fs::path& name : names) {
            const fs::path a = fs::path(winner.folder.path()) / name;
            const fs::path b = fs::path(other.folder.path()) / name;
            if (!fs::exists(a) || !fs::exists(b)) {
                fs::exists(a) ? copyFile(a, b) : copyFile(b, a);
                m_lastSynced[name.string()] = readBytes(a.string());
                continue;
            }
            const std::string bytesA = readBytes(a.string());
            const std::string bytesB = readBytes(b.string());
            if (bytesA == bytesB) {
                m_lastSynced[name.string()] = bytesA;
                continue;
            }
            // The side that still holds what the last meeting left did not change it.
            const auto last = m_lastSynced.find(name.string());
            const bool changedA = last == m_lastSynced.end() || last->second != bytesA;
            const bool changedB = last == m_lastSynced.end() || last->second != bytesB;
            const bool journal = !name.parent_path().empty();
            if (!changedB || (journal && bytesA.size() >= bytesB.size())) {
                writeBytes(b.string(), bytesA);
            } else if (!changedA || journal) {
                // A journal has one writer, so the longer one is the newer.
                writeBytes(a.string(), bytesB);
            } else {
                const fs::path conflict = name.stem().string() + ".sync-conflict-20061230-120000-" +
                                          other.name + name.extension().string();
                writeBytes((fs::path(winner.folder.path()) / conflict).string(), bytesB);
                writeBytes((fs::path(other.folder.path()) / conflict).string(), bytesB);
                writeBytes(b.string(), bytesA);
            }
            m_lastSynced[name.string()] = readBytes(a.string());
        }
    }

    // Both machines hold "Walk" (1 point a count, goal 100) with the history on.
    void registerWalkOnBoth() {
        enter(desk);
        start();
        choose(TrayPress::Right, {"clickHistoryItem"});
        registerSlot(0, "Walk", 1, 100);
        ASSERT_TRUE(exitProgram());
        leave(desk);
        sync(desk, laptop);
    }

    void countOnTray(Machine& machine, int times, int hour) {
        enter(machine);
        clock.set({2006, 12, 30, hour, 0, 0, 0});
        start();
        for (int i = 0; i < times; ++i) {
            count(0);
        }
        ASSERT_TRUE(exitProgram());
        leave(machine);
    }
    void countOffline(Machine& machine, int times, int hour) {
        enter(machine);
        clock.set({2006, 12, 30, hour, 30, 0, 0});
        for (int i = 0; i < times; ++i) {
            EXPECT_EQ(offline("count", "Walk").exitCode, 0);
        }
        leave(machine);
    }

    std::string key(const std::string& section, const std::string& name) const {
        const std::string text = ini();
        const std::string header = "[" + section + "]\r\n";
        std::size_t at = text.find(header);
        if (at == std::string::npos) {
            return "(no section)";
        }
        const std::size_t end = text.find("\r\n[", at + header.size());
        at = text.find("\r\n" + name + "=", at + header.size() - 2);
        if (at == std::string::npos || at > end) {
            return "(no key)";
        }
        at += name.size() + 3;
        return text.substr(at, text.find("\r\n", at) - at);
    }
    int lines(const std::string& text) const {
        int n = 0;
        for (const char c : text) {
            n += c == '\n';
        }
        return n;
    }

    Machine desk{"DESKTOP", {}, {}};
    Machine laptop{"LAPTOP2", {}, {}};

    // What each file held when the machines last met.
    std::map<std::string, std::string> m_lastSynced;
};

TEST_F(TwoMachinesTest, BothCountApartAndEndWithTheSumInTheIniTheCountersAndTheLog) {
    registerWalkOnBoth();
    countOnTray(desk, 2, 10);
    countOffline(laptop, 3, 11);
    sync(desk, laptop);

    // The laptop's version lost; the desk's program finds its copy at the start.
    enter(desk);
    start();
    EXPECT_EQ(slot(0).nowPoint, 5);
    EXPECT_EQ(settings().allClickCounter, 5);
    EXPECT_EQ(settings().allPointCounter, 5);
    EXPECT_EQ(key("Walk", "NowPoint"), "5");
    // The later count's stamp, the laptop's.
    EXPECT_EQ(key("Walk", "LastPointUpDateTime"), "2006/12/30 11:30:00");
    EXPECT_EQ(lines(log()), 1 + 5);  // the registration and five counts
    const std::string copy = "plaudex.sync-conflict-20061230-120000-LAPTOP2.ini";
    EXPECT_FALSE(fileExists(m_dir.file(copy)));
    EXPECT_TRUE(fileExists(m_dir.file("plaudex.merged") + "/" + copy));
    EXPECT_FALSE(fileExists(m_dir.file("plaudex.sync-conflict-20061230-120000-LAPTOP2.log")));

    // One notice for the INI's copy, one for the log's, once the start is done; no box
    // stops anyone, and the merge went well.
    EXPECT_TRUE(backend.boxes.empty());
    backend.runLater();
    ASSERT_EQ(mergeNotices().size(), 2u);
    EXPECT_FALSE(mergeNotices()[0].needsAttention);
    const std::string told = mergeNotices()[0].body;
    EXPECT_NE(
        told.find(
            "「Walk」: カウント 3 回、取り消し 0 回、リセット 0 回、その他 0 回（+3 ポイント）"),
        std::string::npos)
        << told;
    EXPECT_NE(told.find("plaudex.merged"), std::string::npos) << told;

    // The next count goes on from the sum, and a second start merges nothing again.
    count(0);
    EXPECT_EQ(slot(0).nowPoint, 6);
    restart();
    EXPECT_EQ(slot(0).nowPoint, 6);
    backend.runLater();
    EXPECT_EQ(mergeNotices().size(), 2u);

    // The same copy once more (a sync tool bringing it back): merged, it adds nothing.
    fs::rename(m_dir.file("plaudex.merged") + "/" + copy, m_dir.file(copy));
    restart();
    EXPECT_EQ(slot(0).nowPoint, 6);
    EXPECT_EQ(settings().allClickCounter, 6);
    EXPECT_FALSE(fileExists(m_dir.file(copy)));
}

TEST_F(TwoMachinesTest, ACountJournaledWhoseSaveDiedReachesTheFileAtTheNextStartOnce) {
    registerWalkOnBoth();
    enter(desk);
    start();
    count(0);
    // The journal holds the next count, then the INI's replace fails and the process dies.
    onCommit([](const std::string&) { throw std::runtime_error("power cut"); });
    count(0);
    onCommit(nullptr);
    kill();
    EXPECT_EQ(key("Walk", "NowPoint"), "1");

    newProcess();
    start();
    EXPECT_EQ(slot(0).nowPoint, 2);
    EXPECT_EQ(key("Walk", "NowPoint"), "2");
    count(0);
    restart();
    EXPECT_EQ(slot(0).nowPoint, 3);
    EXPECT_EQ(settings().allClickCounter, 3);
}

TEST_F(TwoMachinesTest, ResetsUndosAndHandEditsOnOneSideKeepTheOtherSidesCounts) {
    const struct {
        const char* name;
        // What the desk does after both counted twice together; the laptop counts 3.
        std::function<void()> desk;
        int walk;
    } cases[] = {
        {"a reset by the form's button",
         [this] {
             enter(desk);
             start();
             openForm(0);
             press(form.resetButton);
             backend.boxAnswers.clear();
             ASSERT_TRUE(exitProgram());
             leave(desk);
         },
         3},
        {"an undo",
         [this] {
             enter(desk);
             EXPECT_EQ(offline("undo", "Walk").exitCode, 0);
             leave(desk);
         },
         2 - 1 + 3},
        {"a hand edit of the points",
         [this] {
             enter(desk);
             std::string text = ini();
             text.replace(text.find("NowPoint=2"), 10, "NowPoint=40");
             writeBytes(iniPath(), text);
             leave(desk);
         },
         40 + 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (Machine* machine : {&desk, &laptop}) {
            for (const fs::path& name : syncedFiles(machine->folder.path())) {
                if (name != ".stfolder") {
                    fs::remove(fs::path(machine->folder.path()) / name);
                }
            }
        }
        m_lastSynced.clear();
        registerWalkOnBoth();
        countOffline(desk, 2, 9);
        sync(desk, laptop);
        c.desk();
        countOffline(laptop, 3, 11);
        sync(desk, laptop);
        enter(desk);
        const Reply status = offline("status", "");
        EXPECT_EQ(status.exitCode, 0) << status.err;
        EXPECT_NE(status.err.find("plaudex.merged"), std::string::npos) << status.err;
        EXPECT_EQ(key("Walk", "NowPoint"), std::to_string(c.walk));
        leave(desk);
    }
}

TEST_F(TwoMachinesTest, TheRunningCopySeesTheConflictArriveAndTellsItInEnglishToo) {
    registerWalkOnBoth();
    countOffline(laptop, 2, 11);
    enter(desk);
    speak(Language::English);
    start();
    count(0);
    // The laptop's file comes in while the desk's program runs; its own stays.
    leave(desk);
    sync(desk, laptop);
    const std::string copy = "plaudex.sync-conflict-20061230-120000-LAPTOP2.ini";
    copyFile(fs::path(desk.folder.path()) / copy, fs::path(m_dir.path()) / copy);
    for (const fs::path& journal : syncedFiles(desk.folder.path())) {
        if (journal.parent_path() == "plaudex.journal") {
            copyFile(fs::path(desk.folder.path()) / journal, fs::path(m_dir.path()) / journal);
        }
    }

    // The next press looks, merges, and shows the count menu with the sum.
    choose(TrayPress::Left, {""});
    EXPECT_EQ(slot(0).nowPoint, 3);
    const std::size_t noticesBefore = mergeNotices().size();
    backend.runLater();
    ASSERT_EQ(mergeNotices().size(), noticesBefore + 1);
    const std::string told = mergeNotices().back().body;
    EXPECT_NE(told.find("\"Walk\": counted 2, undone 0, reset 0, other 0 (+2 points)"),
              std::string::npos)
        << told;
    EXPECT_FALSE(fileExists(m_dir.file(copy)));
}

// A merge at the start keeps nobody waiting: a count asked for at once is counted, and
// the notice comes once the start is done. With no notification server to show it, the
// tray icon's tooltip carries its line.
TEST_F(TwoMachinesTest, AMergeStopsNoRequestAndWithoutNoticesTheTooltipSaysIt) {
    registerWalkOnBoth();
    countOnTray(desk, 1, 10);
    countOffline(laptop, 2, 11);
    sync(desk, laptop);
    enter(desk);
    backend.noticesUnavailable = true;
    std::optional<Reply> counted;
    sendRequestBeforeStart("count", "Walk", counted);
    start();
    EXPECT_TRUE(backend.boxes.empty()) << "no box for a merge that went well";
    EXPECT_EQ(slot(0).nowPoint, 3);
    // The start is done: what waited for it runs, the request first, then the notice.
    backend.runLater();
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->exitCode, 0) << counted->err;
    EXPECT_EQ(slot(0).nowPoint, 4);
    // One notice for the INI's copy, one for the log's, whatever was said of them.
    std::set<int> told;
    for (const Notice& notice : mergeNotices()) {
        told.insert(notice.id);
    }
    EXPECT_EQ(told.size(), 2u);
    EXPECT_TRUE(backend.openNotices.empty()) << "no server took it";
    backend.runLater();
    EXPECT_NE(backend.trayTooltip.find("plaudex.sync-conflict-20061230-120000-LAPTOP2"),
              std::string::npos)
        << backend.trayTooltip;
    EXPECT_EQ(backend.trayTooltip.substr(0, backend.trayTooltip.find('\n')), "Plaudexカウンタ");
}

TEST_F(TwoMachinesTest, AFolderWithoutSignOfSharingStaysAsBeforeUntilTheFirstCopy) {
    fs::remove(desk.folder.file(".stfolder"));
    enter(desk);
    start();
    registerSlot(0, "Walk", 1, 100);
    count(0);
    ASSERT_TRUE(exitProgram());
    EXPECT_EQ(ini().find("Merged="), std::string::npos) << ini();
    EXPECT_FALSE(fs::exists(m_dir.file("plaudex.journal")));

    // A copy shows the folder is shared: with nothing to go by, the current file's counts
    // stay, the copy's are listed, and the journal starts for the next time.
    std::string other = ini();
    other.replace(other.find("NowPoint=1"), 10, "NowPoint=7");
    writeBytes(m_dir.file("plaudex.sync-conflict-20061230-120000-LAPTOP2.ini"), other);
    newProcess();
    start();
    EXPECT_EQ(slot(0).nowPoint, 1);
    backend.runLater();
    ASSERT_FALSE(mergeNotices().empty());
    EXPECT_NE(mergeNotices().back().body.find("\"7\""), std::string::npos)
        << mergeNotices().back().body;
    // A value both sides changed: the person should look.
    EXPECT_TRUE(mergeNotices().back().needsAttention);
    EXPECT_TRUE(fs::is_directory(m_dir.file("plaudex.journal")));
    count(0);
    EXPECT_NE(ini().find("Merged="), std::string::npos) << ini();
}

namespace {

// What a sync tool puts in place of the INI once, between our read and our rename.
std::string g_syncedIniPath;
std::string g_syncedIniBytes;
void syncToolReplacesTheIni(const std::string&) {
    if (g_syncedIniBytes.empty()) {
        return;
    }
    writeBytes(g_syncedIniPath + ".synced", g_syncedIniBytes);
    fs::rename(g_syncedIniPath + ".synced", g_syncedIniPath);
    g_syncedIniBytes.clear();
}

}  // namespace

TEST_F(TwoMachinesTest, AFileReplacedDuringTheSaveGetsTheJournaledCountOnceWithoutCountingAgain) {
    registerWalkOnBoth();
    enter(desk);
    start();
    count(0);
    // The version the sync tool brings holds a hand edit made elsewhere.
    g_syncedIniPath = iniPath();
    g_syncedIniBytes = ini();
    g_syncedIniBytes.replace(g_syncedIniBytes.find("NowPoint=1"), 10, "NowPoint=10");
    onCommit(syncToolReplacesTheIni);
    count(0);
    onCommit(nullptr);
    EXPECT_TRUE(g_syncedIniBytes.empty());
    EXPECT_EQ(key("Walk", "NowPoint"), "11");
    EXPECT_EQ(key("plaudex", "AllClickCounter"), "2");
    // One event per count in this machine's journal (the count did not run a second
    // time), and one for the hand edit the new version brought, seen by this machine.
    std::string journal;
    for (const auto& file : fs::directory_iterator(m_dir.file("plaudex.journal"))) {
        journal += readBytes(file.path().string());
    }
    EXPECT_EQ(lines(journal), 3) << journal;
    EXPECT_EQ(journal.find("\tedit\tWalk\tNowPoint=+9\t"), journal.find("\tedit\t")) << journal;
    EXPECT_NE(journal.find("\tedit\t"), std::string::npos) << journal;
    EXPECT_NE(key("plaudex", "Merged").find(":3,"), std::string::npos) << ini() << journal;
}

TEST_F(TwoMachinesTest, ACommandWhoseSaveFailsAfterItsJournalLineSaysItMayBeDoneAndIsDoneOnce) {
    registerWalkOnBoth();
    enter(desk);
    onCommit([](const std::string&) { throw std::runtime_error("disk full"); });
    const Reply failed = offline("count", "Walk");
    onCommit(nullptr);
    // Not "nothing done": the journal holds the count, so a script must look first.
    EXPECT_EQ(failed.exitCode, 4) << failed.err;
    EXPECT_EQ(key("Walk", "NowPoint"), "0");

    // The next process's first look brings it in, once.
    EXPECT_EQ(offline("status", "").exitCode, 0);
    EXPECT_EQ(key("Walk", "NowPoint"), "1");
    EXPECT_EQ(offline("count", "Walk").exitCode, 0);
    EXPECT_EQ(key("Walk", "NowPoint"), "2");
    EXPECT_EQ(key("plaudex", "AllClickCounter"), "2");
}

// A restore is a change like any other: journaled as the values it sets, so whichever
// version the sync tool keeps, the counts it replaced never come back, and the counts the
// other machine made meanwhile are kept.
TEST_F(TwoMachinesTest, ARestoreHoldsOnBothMachinesWhicheverVersionTheSyncToolKeeps) {
    for (const int variant : {0, 1, 2, 3}) {
        // Whose version the sync tool keeps, and whether it had taken the desk's INI away
        // before the restore.
        const bool deskWins = variant % 2 == 0;
        const bool iniGone = variant >= 2;
        SCOPED_TRACE(std::string(deskWins ? "the desk's version kept" : "the laptop's kept") +
                     (iniGone ? ", the desk's INI gone" : ""));
        for (Machine* machine : {&desk, &laptop}) {
            for (const fs::path& name : syncedFiles(machine->folder.path())) {
                if (name != ".stfolder") {
                    fs::remove(fs::path(machine->folder.path()) / name);
                }
            }
            fs::remove_all(machine->state.file("plaudex"));
        }
        m_lastSynced.clear();
        clock.set({2006, 8, 18, 9, 5, 3, 0});
        registerWalkOnBoth();
        // "Read" too, two points a count; a count of each on the 30th.
        enter(desk);
        clock.set({2006, 12, 30, 9, 0, 0, 0});
        start();
        registerSlot(1, "Read", 2, 50);
        count(0);
        count(0);
        count(1);
        ASSERT_TRUE(exitProgram());
        leave(desk);
        sync(desk, laptop);
        // The desk's first save of the 31st backs up Walk 2, Read 2; counts follow.
        enter(desk);
        clock.set({2006, 12, 31, 8, 0, 0, 0});
        for (const char* action : {"Walk", "Walk", "Walk", "Read", "Read"}) {
            ASSERT_EQ(offline("count", action).exitCode, 0);
        }
        leave(desk);
        sync(desk, laptop);

        // Apart: the laptop counts four walks; the desk goes back to the morning's backup.
        enter(laptop);
        clock.set({2006, 12, 31, 10, 0, 0, 0});
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(offline("count", "Walk").exitCode, 0);
        }
        leave(laptop);
        enter(desk);
        clock.set({2006, 12, 31, 11, 0, 0, 0});
        if (iniGone) {
            fs::remove(iniPath());
        }
        const Reply restored = offline("restore", "2006-12-31 08:00");
        ASSERT_EQ(restored.exitCode, 0) << restored.err;
        EXPECT_EQ(key("Walk", "NowPoint"), "2");
        EXPECT_EQ(key("Read", "NowPoint"), "2");
        // As the values set, by how much each moved: no count or undo of its own.
        std::string journal;
        for (const auto& file : fs::directory_iterator(m_dir.file("plaudex.journal"))) {
            journal += readBytes(file.path().string());
        }
        EXPECT_NE(
            journal.find("\tset\tWalk\tNowPoint=-3\tAllClickCounter=-5\tAllPointCounter=-7\t"),
            std::string::npos)
            << journal;
        EXPECT_NE(journal.find("\tset\tRead\tNowPoint=-4\t"), std::string::npos) << journal;
        leave(desk);

        deskWins ? sync(desk, laptop) : sync(laptop, desk);
        for (Machine* machine : {&desk, &laptop, &desk}) {
            enter(*machine);
            const Reply status = offline("status", "");
            EXPECT_EQ(status.exitCode, 0) << status.err;
            leave(*machine);
            sync(*machine, machine == &desk ? laptop : desk);
        }
        for (Machine* machine : {&desk, &laptop}) {
            SCOPED_TRACE(machine->name);
            enter(*machine);
            // The backup's values, and the laptop's four walks on top; not the counts the
            // restore replaced.
            EXPECT_EQ(key("Walk", "NowPoint"), "6") << ini();
            EXPECT_EQ(key("Read", "NowPoint"), "2");
            EXPECT_EQ(key("plaudex", "AllClickCounter"), "7");
            EXPECT_EQ(key("plaudex", "AllPointCounter"), "8");
            EXPECT_NE(log().find(sjis("「2006-12-31 08:00:00」のバックアップに戻しました。")),
                      std::string::npos);
            EXPECT_EQ(lines(log()), 2 + 3 + 5 + 4 + 1);
            // A later look merges nothing more.
            EXPECT_EQ(offline("status", "").exitCode, 0);
            EXPECT_EQ(key("Walk", "NowPoint"), "6");
            leave(*machine);
        }
    }
}

// Both machines count at the same second from the same points, so both logs hold the
// same line. A log merged before the laptop's journal arrived holds that line once; the
// journal coming later, with nothing else changed, brings the second back at the next
// look of the running copy.
TEST_F(TwoMachinesTest, EventsArrivingAfterTheLogMergeBringTheirLinesBack) {
    registerWalkOnBoth();
    countOnTray(desk, 1, 10);
    enter(laptop);
    clock.set({2006, 12, 30, 10, 0, 0, 0});
    EXPECT_EQ(offline("count", "Walk").exitCode, 0);
    leave(laptop);
    // The laptop's journal: the one the desk does not have yet.
    std::string laptopJournal;
    for (const fs::path& name : syncedFiles(laptop.folder.path())) {
        if (name.parent_path() == "plaudex.journal" &&
            !fs::exists(fs::path(desk.folder.path()) / name)) {
            laptopJournal = name.string();
        }
    }
    ASSERT_FALSE(laptopJournal.empty());
    const std::string line = "2006/12/30 10:00:00 00000 => 00001 \x81\x75Walk\x81\x76\r\n";
    const auto times = [&line](const std::string& text) {
        int n = 0;
        for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
            ++n;
        }
        return n;
    };
    const std::string deskLog = readBytes(desk.folder.file("plaudex.log"));
    ASSERT_EQ(times(deskLog), 1) << deskLog;

    sync(desk, laptop);
    enter(desk);
    start();
    ASSERT_EQ(slot(0).nowPoint, 2);
    EXPECT_EQ(times(log()), 2) << "both counts' lines, alike";
    ASSERT_TRUE(exitProgram());
    newProcess();

    // The log as a merge left it before the laptop's journal came: the line once.
    const std::string journalBytes = readBytes(m_dir.file(laptopJournal));
    fs::remove(m_dir.file(laptopJournal));
    writeBytes(logPath(), deskLog);
    start();
    EXPECT_EQ(times(log()), 1) << "no journal says otherwise yet";

    // The journal arrives; the INI already holds its events.
    writeBytes(m_dir.file(laptopJournal), journalBytes);
    choose(TrayPress::Left, {""});
    EXPECT_EQ(times(log()), 2) << log();
    EXPECT_EQ(slot(0).nowPoint, 2);
    const std::string repaired = log();
    // Once checked, a look leaves the log alone.
    choose(TrayPress::Left, {""});
    restart();
    EXPECT_EQ(log(), repaired);
}

// Nothing showed the folder was shared, so neither machine journaled; both logged their
// counts. The two logs tell what each side did since they parted, and the first conflict
// is merged as exactly as a journaled one, lines alike on both sides kept for each. Where
// the logs cannot tell (both wrote the same line right where they parted), the desk's
// counts stay and the laptop's are listed for the person to look at.
TEST_F(TwoMachinesTest, AFirstConflictWithoutJournalsIsMergedByWhatBothLogsTell) {
    struct Step {
        const char* verb;
        int minute;
    };
    struct Row {
        const char* what;
        std::vector<Step> desk;
        std::vector<Step> laptop;
        bool merged;
    } const rows[] = {
        {"apart, with lines alike later",
         {{"count", 0}, {"count", 5}},
         {{"count", 1}, {"count", 5}, {"count", 6}, {"undo", 7}},
         true},
        {"alike where they parted",
         {{"count", 0}, {"count", 0}},
         {{"count", 0}, {"count", 0}, {"count", 0}},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (Machine* machine : {&desk, &laptop}) {
            for (const fs::path& name : syncedFiles(machine->folder.path())) {
                fs::remove(fs::path(machine->folder.path()) / name);
            }
            fs::remove_all(fs::path(machine->folder.path()) / "plaudex.merged");
        }
        m_lastSynced.clear();
        registerWalkOnBoth();
        for (auto [machine, steps] :
             {std::pair{&desk, &row.desk}, std::pair{&laptop, &row.laptop}}) {
            enter(*machine);
            for (const Step& step : *steps) {
                clock.set({2006, 12, 30, 10, step.minute, 0, 0});
                EXPECT_EQ(offline(step.verb, "Walk").exitCode, 0) << step.verb;
            }
            leave(*machine);
        }
        ASSERT_FALSE(fs::exists(laptop.folder.file("plaudex.journal")));
        sync(desk, laptop);

        enter(desk);
        backend.shownNotices.clear();
        start();
        backend.runLater();
        ASSERT_FALSE(mergeNotices().empty());
        const Notice told = mergeNotices().front();
        if (row.merged) {
            // 2 on the desk, 3 less 1 on the laptop.
            EXPECT_EQ(slot(0).nowPoint, 4);
            EXPECT_EQ(settings().allClickCounter, 4);
            EXPECT_EQ(settings().allPointCounter, 4);
            EXPECT_EQ(key("Walk", "LastPointUpDateTime"), "");  // the laptop's undo came last
            EXPECT_EQ(lines(log()), 1 + 2 + 4) << "alike lines kept for each side: " << log();
            EXPECT_FALSE(told.needsAttention) << told.body;
            EXPECT_NE(told.body.find("カウント 3 回、取り消し 1 回"), std::string::npos)
                << told.body;
        } else {
            EXPECT_EQ(slot(0).nowPoint, 2);
            EXPECT_TRUE(told.needsAttention) << told.body;
        }
        // From now on both journal, so the next conflict needs no logs.
        count(0);
        EXPECT_NE(ini().find("Merged="), std::string::npos);
        ASSERT_TRUE(exitProgram());
        newProcess();
    }
}
