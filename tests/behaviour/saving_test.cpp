#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <system_error>

#include "behaviour/program_fixture.h"
#include "common/exe_path.h"
#include "common/file_io.h"
#include "store/settings.h"

namespace {

// Counts the commits that reach the file.
int g_commits = 0;
void countCommit(const std::string&) {
    ++g_commits;
}

}  // namespace

class SavingTest : public ProgramTest {
protected:
    SavingTest() { g_iniCommitHookForTesting = countCommit; }
    ~SavingTest() override { g_iniCommitHookForTesting = nullptr; }

    int commitsOf(const std::function<void()>& action) {
        g_commits = 0;
        action();
        return g_commits;
    }
};

TEST_F(SavingTest, CountsAreOnFileAtOnceAndSurviveAKill) {
    start();
    registerSlot(0, "散歩", 5, 100);
    count(0);
    count(0);
    count(0);
    crashAndRestart();
    EXPECT_EQ(SlotTable[0].Name, "散歩");
    EXPECT_EQ(SlotTable[0].NowPoint, 15);
    EXPECT_EQ(SlotTable[0].LastPointUpDateTime, "2006/08/18 09:05:03");
    EXPECT_EQ(Settings->GetAllClickCounter(), 3);
    EXPECT_EQ(Settings->GetAllPointCounter(), 15);
    // The killed run was counted as a start too.
    EXPECT_EQ(Settings->GetExeCounter(), 2);
}

TEST_F(SavingTest, EveryActionIsOneCommitAndNothingElseWrites) {
    start();
    registerSlot(0, "Run", 5, 10);
    const struct {
        const char* action;
        std::function<void()> run;
        int commits;
    } cases[] = {
        {"count", [&] { count(0); }, 1},
        {"undo", [&] { choose(WM_RBUTTONDOWN, {"popUndo00"}); }, 1},
        {"count to the goal, Yes",
         [&] {
             count(0);
             backend.boxAnswers.push_back(mrYes);
             count(0);
         },
         3},
        {"form OK", [&] { registerSlot(0, "Run", 2, 10); }, 1},
        {"count, form Reset",
         [&] {
             count(0);
             openForm(0);
             app->invokeGuarded([&] { form->btnReset->Click(); });
         },
         2},
        {"option toggles",
         [&] {
             choose(WM_RBUTTONDOWN, {"popPointShow"});
             choose(WM_RBUTTONDOWN, {"popClickHistory"});
         },
         2},
        {"pause, menus, form Cancel",
         [&] {
             choose(WM_RBUTTONDOWN, {"popEnabled00"});
             choose(WM_LBUTTONDOWN, {""});
             openForm(0);
             app->invokeGuarded([&] { form->btnCancel->Click(); });
         },
         0},
        {"form Delete",
         [&] {
             openForm(0);
             app->invokeGuarded([&] { form->btnDel->Click(); });
         },
         1},
        {"exit", [&] { ASSERT_TRUE(exitProgram()); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(commitsOf(c.run), c.commits);
    }
}

TEST_F(SavingTest, AFailedSaveIsShownOnceAndNothingIsLostOnceTheFileCanBeWritten) {
    start();
    registerSlot(0, "Run", 5, 100);
    // Something else where the file was: it can be neither read nor replaced.
    std::filesystem::remove(iniPath());
    std::filesystem::create_directory(iniPath());
    count(0);
    count(0);
    choose(WM_RBUTTONDOWN, {"popClickHistory"});
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(lastBox().request.kind, MessageBoxRequest::Kind::Error);
    EXPECT_NE(lastBox().request.text.find("\r\n"), std::string::npos);

    std::filesystem::remove(iniPath());
    count(0);
    crashAndRestart();
    EXPECT_EQ(SlotTable[0].NowPoint, 15);
    EXPECT_TRUE(Settings->GetClickHistory());
    EXPECT_EQ(Settings->GetAllClickCounter(), 3);

    // A failure after a save that succeeded is a new one: shown again, once.
    backend.boxes.clear();
    std::filesystem::remove(iniPath());
    std::filesystem::create_directory(iniPath());
    count(0);
    count(0);
    EXPECT_EQ(backend.boxes.size(), 1u);
}

TEST_F(SavingTest, AFailureNoRetryCanMendIsToldOnceAndExitStillEnds) {
    const struct {
        const char* what;
        std::function<void()> prepare;
        const char* told;  // in the one box
    } cases[] = {
        // The settings section is named after the executable.
        {"an executable name outside Shift_JIS",
         [&] { SetExecutablePathForTesting(m_dir.file("plaudex\xF0\x9F\x98\x80")); }, "Shift_JIS"},
        // A CD, an AppDir: the first file cannot be made.
        {"a folder that takes no file",
         [&] {
             g_iniCommitHookForTesting = [](const std::string&) {
                 throw std::system_error(EROFS, std::generic_category(), "rename");
             };
         },
         "コピー"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        backend.boxes.clear();
        backend.quitRequested = false;
        c.prepare();
        app = std::make_unique<TApplication>(backend);
        start();
        ASSERT_EQ(backend.boxes.size(), 1u);
        EXPECT_NE(lastBox().request.text.find(c.told), std::string::npos) << lastBox().request.text;
        choose(WM_RBUTTONDOWN, {"popPointShow"});
        choose(WM_RBUTTONDOWN, {"popClickHistory"});
        EXPECT_EQ(backend.boxes.size(), 1u);
        EXPECT_TRUE(exitProgram());
        EXPECT_EQ(backend.boxes.size(), 1u);
        form.reset();
        SetExecutablePathForTesting(m_dir.file("plaudex"));
        g_iniCommitHookForTesting = countCommit;
    }
    EXPECT_FALSE(fileExists(iniPath()));
}

TEST_F(SavingTest, TwoSlotsOfOneNameAreOneRecord) {
    writeBytes(iniPath(), sjis("[plaudex]\r\nPlaudex01=Walk\r\nPlaudex04=walk\r\n"
                               "[Walk]\r\nPoint=2\r\nNowPoint=6\r\nCycle=0\r\n"));
    start();
    count(1);
    count(4);
    EXPECT_EQ(SlotTable[1].NowPoint, 10);
    EXPECT_EQ(SlotTable[4].NowPoint, 10);
    // The later slot keeps its own spelling and is still editable under it.
    EXPECT_EQ(SlotTable[4].Name, "walk");
    registerSlot(4, "walk", 3, 1000);
    EXPECT_TRUE(backend.boxes.empty());
    EXPECT_EQ(SlotTable[1].Point, 3);
    crashAndRestart();
    EXPECT_EQ(SlotTable[1].NowPoint, 10);
    EXPECT_EQ(SlotTable[4].NowPoint, 10);
    EXPECT_EQ(SlotTable[4].Point, 3);
}

TEST_F(SavingTest, TheLaunchCounterWrapsLikeTheOtherCounters) {
    writeBytes(iniPath(), "[plaudex]\r\nExeCounter=2147483647\r\n");
    start();
    EXPECT_EQ(Settings->GetExeCounter(), -2147483647 - 1);
    EXPECT_NE(ini().find("ExeCounter=-2147483648\r\n"), std::string::npos);
}
