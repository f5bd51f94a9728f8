#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "behaviour/program_fixture.h"
#include "main/command_line.h"

namespace fs = std::filesystem;

namespace {

const char* const kStartIni =
    "[plaudex]\r\nPlaudex00=Walk\r\nClickHistory=1\r\n[Walk]\r\nPoint=1\r\nGoal=100\r\n"
    "NowPoint=0\r\nCycle=0\r\n";

}  // namespace

// The backups this machine keeps of the INI, outside the folder a sync tool shares: the
// day's first save makes one, and the management menu and the command line restore one.
class BackupsTest : public ProgramTest {
protected:
    BackupsTest() { writeBytes(iniPath(), kStartIni); }

    // `<state>/plaudex/backups/plaudex-<hash>`: the one folder of this INI's backups.
    std::string backupFolder() {
        waitForBackgroundWork();
        const fs::path backups = fs::path(m_dir.file("state")) / "plaudex" / "backups";
        if (!fs::is_directory(backups)) {
            return "";
        }
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(backups)) {
            folders.push_back(entry.path());
        }
        EXPECT_EQ(folders.size(), 1u);
        EXPECT_EQ(folders.front().filename().string().rfind("plaudex-", 0), 0u);
        return folders.front().string();
    }
    // The backups' names without ".ini", oldest first.
    std::vector<std::string> backups() {
        std::vector<std::string> ids;
        const std::string folder = backupFolder();
        if (folder.empty()) {
            return ids;
        }
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().extension() == ".ini") {
                ids.push_back(entry.path().stem().string());
            }
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    std::string backup(const std::string& id, const char* extension = ".ini") {
        return readBytes((fs::path(backupFolder()) / (id + extension)).string());
    }
    std::string lastLogLine() const {
        const std::string text = log();
        const std::size_t end = text.rfind("\r\n");
        const std::size_t start = text.rfind("\r\n", end - 1);
        return text.substr(start == std::string::npos ? 0 : start + 2, end - start - 2);
    }
    Reply commandLine(const std::vector<std::string>& arguments) {
        std::ostringstream out, err;
        const std::optional<int> code = RunCommandLine(ParseCommandLine(arguments), out, err);
        return {code.value_or(-1), out.str(), err.str()};
    }
    // Day one: the start backs the file up, then three counts. Day two: the start backs up
    // those three, then two counts more.
    void twoDaysOfCounting() {
        start();
        for (int i = 0; i < 3; ++i) {
            count(0);
        }
        ASSERT_TRUE(exitProgram());
        clock.set({2006, 8, 19, 8, 0, 0, 0});
        newProcess();
        start();
        count(0);
        count(0);
        ASSERT_EQ(slot(0).nowPoint, 5);
        ASSERT_EQ(backups(), (std::vector<std::string>{"2006-08-18_090503", "2006-08-19_080000"}));
    }
};

TEST_F(BackupsTest, TheDaysFirstSaveBacksUpTheFileOnceAcrossRestartsAndByTheDayStart) {
    start();
    count(0);
    ASSERT_EQ(backups(), std::vector<std::string>{"2006-08-18_090503"});
    // The file as the day found it, and the log's copy beside it.
    EXPECT_EQ(backup("2006-08-18_090503"), kStartIni);
    count(0);
    restart();
    count(0);
    EXPECT_EQ(backups().size(), 1u);

    clock.set({2006, 8, 19, 7, 0, 0, 0});
    const std::string logBefore = log();
    count(0);
    ASSERT_EQ(backups().size(), 2u);
    EXPECT_NE(backup("2006-08-19_070000").find("NowPoint=3\r\n"), std::string::npos);
    EXPECT_EQ(backup("2006-08-19_070000", ".log"), logBefore);

    // The person's day starts at four: half past three is still the 19th.
    std::string text = ini();
    text.replace(text.find("[plaudex]\r\n"), 11, "[plaudex]\r\nDayStartHour=4\r\n");
    writeBytes(iniPath(), text);
    clock.set({2006, 8, 20, 3, 30, 0, 0});
    count(0);
    EXPECT_EQ(backups().size(), 2u);
    clock.set({2006, 8, 20, 4, 0, 0, 0});
    count(0);
    EXPECT_EQ(backups().back(), "2006-08-20_040000");
    EXPECT_EQ(slot(0).nowPoint, 6);
}

TEST_F(BackupsTest, AFirstRunHasNothingToBackUpUntilItsFileIsThere) {
    fs::remove(iniPath());
    start();
    EXPECT_TRUE(backups().empty());
    choose(TrayPress::Right, {"clickHistoryItem"});
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_NE(backup(backups().front()).find("ClickHistory=0"), std::string::npos);
}

TEST_F(BackupsTest, ABackupThatCannotBeMadeIsSaidOnceAndStopsNoCount) {
    fs::create_directories(m_dir.file("state") + "/plaudex");
    writeBytes(m_dir.file("state") + "/plaudex/backups", "in the way");
    start();
    count(0);
    clock.set({2006, 8, 19, 8, 0, 0, 0});
    count(0);
    EXPECT_EQ(slot(0).nowPoint, 2);
    EXPECT_NE(ini().find("NowPoint=2\r\n"), std::string::npos);
    EXPECT_TRUE(backend.boxes.empty()) << "no box for it";
    backend.runLater();
    int told = 0;
    for (const Notice& notice : backend.shownNotices) {
        if (notice.title == "バックアップを作れませんでした") {
            ++told;
            EXPECT_TRUE(notice.needsAttention);
            EXPECT_NE(notice.body.find("backups"), std::string::npos) << notice.body;
        }
    }
    EXPECT_EQ(told, 1);
}

TEST_F(BackupsTest, RestoreFromTheMenuAsksFirstKeepsTheFileAsItWasAndLogsOneLine) {
    twoDaysOfCounting();
    // A hand edit empties the action's section; the program takes it at the next look.
    std::string bad = ini();
    bad.erase(bad.find("[Walk]\r\n") + 8);
    writeBytes(iniPath(), bad);
    clock.set({2006, 8, 19, 12, 0, 0, 0});

    // No: nothing changes.
    backend.boxAnswers.push_back(BoxAnswer::No);
    choose(TrayPress::Right, {"restoreItem0"});
    EXPECT_EQ(ini(), bad);
    EXPECT_EQ(backups().size(), 2u);
    const MenuView shown = lastMenu();
    ASSERT_TRUE(shown.find("restoreItem1"));
    EXPECT_EQ(shown.find("restoreMenu")->caption, "バックアップから復元…");
    EXPECT_EQ(shown.find("restoreItem0")->caption, "2006/08/19 08:00:00");
    EXPECT_EQ(shown.find("restoreItem1")->caption, "2006/08/18 09:05:03");
    EXPECT_FALSE(shown.find("restoreItem2")->visible);
    EXPECT_FALSE(shown.find("noBackupItem")->visible);
    const std::string question = lastBox().request.text;
    EXPECT_NE(question.find("2006/08/19 08:00:00 のバックアップに戻しますか？"), std::string::npos)
        << question;
    EXPECT_NE(question.find("Walk: 3 / 100"), std::string::npos) << question;

    // Yes: the day's backup is back, the file as it was is kept, and one line says so.
    backend.boxAnswers.push_back(BoxAnswer::Yes);
    choose(TrayPress::Right, {"restoreItem0"});
    EXPECT_EQ(slot(0).nowPoint, 3);
    EXPECT_EQ(slot(0).goal, 100);
    EXPECT_NE(ini().find("NowPoint=3\r\n"), std::string::npos) << ini();
    EXPECT_EQ(lastBox().request.text, "2006/08/19 08:00:00 のバックアップに戻しました。");
    ASSERT_EQ(backups().size(), 3u);
    EXPECT_EQ(backups().back(), "2006-08-19_120000_before-restore");
    EXPECT_EQ(backup(backups().back()), bad);
    EXPECT_EQ(lastLogLine(), sjis("2006/08/19 12:00:00 00000 => 00000 「2006-08-19 "
                                  "08:00:00」のバックアップに戻しました。"));

    // The next menu lists the file as it was first; counting goes on from the backup.
    count(0);
    EXPECT_EQ(slot(0).nowPoint, 4);
    choose(TrayPress::Right, {""});
    EXPECT_EQ(lastMenu().find("restoreItem0")->caption, "2006/08/19 12:00:00 (復元の前)");
    restart();
    EXPECT_EQ(slot(0).nowPoint, 4);
    EXPECT_EQ(backups().size(), 3u);
}

TEST_F(BackupsTest, TheMenuSaysWhenThereIsNoBackupYetAndSpeaksEnglish) {
    speak(Language::English);
    fs::remove(iniPath());
    start();
    choose(TrayPress::Right, {""});
    EXPECT_EQ(lastMenu().find("restoreMenu")->caption, "Restore a backup…");
    EXPECT_TRUE(lastMenu().find("noBackupItem")->visible);
    EXPECT_FALSE(lastMenu().find("noBackupItem")->enabled);
    EXPECT_FALSE(lastMenu().find("restoreItem0")->visible);
    choose(TrayPress::Right, {"clickHistoryItem"});
    choose(TrayPress::Right, {""});
    EXPECT_FALSE(lastMenu().find("noBackupItem")->visible);
    EXPECT_TRUE(lastMenu().find("restoreItem0")->visible);
}

TEST_F(BackupsTest, RestoreFromTheCommandLineListsNamesAndAnswersWithTheUsualExitCodes) {
    twoDaysOfCounting();
    ASSERT_TRUE(exitProgram());

    const Reply listed = commandLine({"--restore"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find(backupFolder()), std::string::npos) << listed.out;
    EXPECT_LT(listed.out.find("2006/08/19 08:00:00"), listed.out.find("2006/08/18 09:05:03"))
        << listed.out;

    const struct {
        const char* when;
        int exitCode;
        const char* says;
    } refused[] = {
        {"2006-08-17", 2, "のバックアップはありません"},
        {"2006-08", 2, "のバックアップはありません"},
        {"tomorrow", 2, "のバックアップはありません"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.when);
        const std::string before = ini();
        const Reply reply = offline("restore", c.when);
        EXPECT_EQ(reply.exitCode, c.exitCode) << reply.err;
        EXPECT_NE(reply.err.find(c.says), std::string::npos) << reply.err;
        EXPECT_EQ(ini(), before);
        EXPECT_EQ(backups().size(), 2u);
    }

    // On the files: back to the first day's start.
    clock.set({2006, 8, 19, 13, 0, 0, 0});
    const Reply done = offline("restore", "2006/08/18");
    EXPECT_EQ(done.exitCode, 0) << done.err;
    EXPECT_EQ(done.out,
              "2006/08/18 09:05:03 のバックアップに戻しました (それまでのファイルは 2006/08/19 "
              "13:00:00 のバックアップに残しました)\n");
    EXPECT_NE(ini().find("NowPoint=0\r\n"), std::string::npos) << ini();
    EXPECT_EQ(lastLogLine(), sjis("2006/08/19 13:00:00 00000 => 00000 「2006-08-18 "
                                  "09:05:03」のバックアップに戻しました。"));

    // Two backups that day now: a date alone names neither.
    const Reply twoThatDay = offline("restore", "2006-08-19");
    EXPECT_EQ(twoThatDay.exitCode, 2);
    EXPECT_NE(twoThatDay.err.find("2006/08/19 13:00:00"), std::string::npos) << twoThatDay.err;
    EXPECT_NE(twoThatDay.err.find("2006/08/19 08:00:00"), std::string::npos) << twoThatDay.err;

    // Through the running copy, which holds the values at once; then undone the same way.
    newProcess();
    start();
    clock.set({2006, 8, 19, 14, 0, 0, 0});
    const Reply back = request("restore", "2006-08-19 13:00");
    EXPECT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(slot(0).nowPoint, 5);
    EXPECT_NE(ini().find("NowPoint=5\r\n"), std::string::npos) << ini();

    // A backup that is no copy of this INI any more.
    writeBytes((fs::path(backupFolder()) / "2006-08-18_090503.ini").string(), "[other]\r\nx=1\r\n");
    const Reply unreadable = request("restore", "2006-08-18");
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_NE(unreadable.err.find("2006-08-18_090503.ini"), std::string::npos) << unreadable.err;
    EXPECT_EQ(slot(0).nowPoint, 5);
}

TEST_F(BackupsTest, ARestoreBringsBackAFileTheSyncToolTookAway) {
    twoDaysOfCounting();
    ASSERT_TRUE(exitProgram());
    fs::remove(iniPath());
    // A count is refused over the missing file (a log shows the folder in use); a restore
    // is what brings it back.
    EXPECT_EQ(offline("count", "Walk").exitCode, 1);
    const Reply restored = offline("restore", "2006-08-19");
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(restored.out, "2006/08/19 08:00:00 のバックアップに戻しました\n");
    EXPECT_NE(ini().find("NowPoint=3\r\n"), std::string::npos) << ini();
    EXPECT_EQ(offline("count", "Walk").exitCode, 0);
}
