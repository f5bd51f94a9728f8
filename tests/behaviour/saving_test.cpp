/*
 * Checks when the program writes its settings file, and what it keeps when a write fails or the
 * process is killed. A hook set with onCommit either counts the commits or throws in their place,
 * while other tests block the file by putting a folder at its path. crashAndRestart() then shows
 * what had reached the file, because a killed run gets no save on exit.
 */
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <system_error>

#include "behaviour/program_fixture.h"

namespace {

// Counts the commits that reach the file.
int g_commits = 0;
void countCommit(const std::string&) {
    ++g_commits;
}

}  // namespace

// Installs the counting hook before a test body calls start(). A test that sets another hook puts
// this one back before its next case.
class SavingTest : public ProgramTest {
protected:
    SavingTest() { onCommit(countCommit); }

    // Sets the shared counter to zero first, so commits made by the start or by earlier actions
    // are not included in the result.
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
    EXPECT_EQ(slot(0).name, "散歩");
    EXPECT_EQ(slot(0).nowPoint, 15);
    EXPECT_EQ(slot(0).lastCount, "2006/08/18 09:05:03");
    EXPECT_EQ(settings().allClickCounter, 3);
    EXPECT_EQ(settings().allPointCounter, 15);
    // The killed run was counted as a start too.
    EXPECT_EQ(settings().exeCounter, 2);
}

// The cases share one running program and depend on their order: undo takes back the count before
// it, so the next case climbs 0, 5, 10 to the goal, and exit has to come last.
TEST_F(SavingTest, EveryActionIsOneCommitAndNothingElseWrites) {
    start();
    registerSlot(0, "Run", 5, 10);
    const struct {
        const char* action;
        std::function<void()> run;
        int commits;
    } cases[] = {
        {"count", [&] { count(0); }, 1},
        {"undo", [&] { choose(TrayPress::Right, {"undoItem0"}); }, 1},
        {"count to the goal, Yes",
         [&] {
             count(0);
             // Queued before the count that raises the question, since the box is answered inside
             // that call. The three commits are the two counts and the Yes.
             backend.boxAnswers.push_back(BoxAnswer::Yes);
             count(0);
         },
         3},
        {"form OK", [&] { registerSlot(0, "Run", 2, 10); }, 1},
        {"count, form Reset",
         [&] {
             count(0);
             openForm(0);
             press(form.resetButton);
         },
         2},
        {"option toggles",
         [&] {
             choose(TrayPress::Right, {"showCountStatusItem"});
             choose(TrayPress::Right, {"clickHistoryItem"});
         },
         2},
        {"pause, menus, form Cancel",
         [&] {
             choose(TrayPress::Right, {"pauseItem0"});
             choose(TrayPress::Left, {""});
             openForm(0);
             press(form.cancelButton);
         },
         0},
        {"form Delete",
         [&] {
             openForm(0);
             press(form.deleteButton);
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
    // Two counts and one toggle fail to save here, yet a single box appears.
    count(0);
    count(0);
    choose(TrayPress::Right, {"clickHistoryItem"});
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(lastBox().request.kind, MessageBoxRequest::Kind::Error);
    EXPECT_NE(lastBox().request.text.find("\r\n"), std::string::npos);

    std::filesystem::remove(iniPath());
    // This save carries everything held in memory: three counts of 5 give 15, along with the
    // history option whose own save had failed.
    count(0);
    crashAndRestart();
    EXPECT_EQ(slot(0).nowPoint, 15);
    EXPECT_TRUE(settings().clickHistory);
    EXPECT_EQ(settings().allClickCounter, 3);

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
         [&] { placeExecutable(m_dir.file("plaudex\xF0\x9F\x98\x80")); }, "Shift_JIS"},
        // A CD, an AppDir: the first file cannot be made.
        {"a folder that takes no file",
         [&] {
             // Imitates a read-only file system by throwing where the commit would happen.
             onCommit([](const std::string&) {
                 throw std::system_error(EROFS, std::generic_category(), "rename");
             });
         },
         "コピー"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The backend outlives each simulated process, so what the previous case left there is
        // cleared.
        backend.boxes.clear();
        backend.quitRequested = false;
        c.prepare();
        newProcess();
        start();
        ASSERT_EQ(backend.boxes.size(), 1u);
        EXPECT_NE(lastBox().request.text.find(c.told), std::string::npos) << lastBox().request.text;
        // Actions still work on what the program holds.
        const bool hidden = settings().showCountStatus;
        choose(TrayPress::Right, {"showCountStatusItem"});
        choose(TrayPress::Right, {"clickHistoryItem"});
        EXPECT_NE(settings().showCountStatus, hidden);
        EXPECT_TRUE(settings().clickHistory);
        EXPECT_EQ(backend.boxes.size(), 1u);
        // Exit succeeds though nothing could be saved, and adds no second box.
        EXPECT_TRUE(exitProgram());
        EXPECT_EQ(backend.boxes.size(), 1u);
        placeExecutable(m_dir.file("plaudex"));
        onCommit(countCommit);
    }
    EXPECT_FALSE(fileExists(iniPath()));
}

TEST_F(SavingTest, TwoSlotsOfOneNameAreOneRecord) {
    writeBytes(iniPath(), sjis("[plaudex]\r\nPlaudex01=Walk\r\nPlaudex04=walk\r\n"
                               "[Walk]\r\nPoint=2\r\nNowPoint=6\r\nCycle=0\r\n"));
    start();
    // Both slots share the [Walk] record, as their names differ only in case: 6 + 2 + 2 = 10, seen
    // from either slot.
    count(1);
    count(4);
    EXPECT_EQ(slot(1).nowPoint, 10);
    EXPECT_EQ(slot(4).nowPoint, 10);
    // The later slot keeps its own spelling and is still editable under it.
    EXPECT_EQ(slot(4).name, "walk");
    registerSlot(4, "walk", 3, 1000);
    EXPECT_TRUE(backend.boxes.empty());
    EXPECT_EQ(slot(1).point, 3);
    crashAndRestart();
    EXPECT_EQ(slot(1).nowPoint, 10);
    EXPECT_EQ(slot(4).nowPoint, 10);
    EXPECT_EQ(slot(4).point, 3);
}

TEST_F(SavingTest, TheLaunchCounterWrapsLikeTheOtherCounters) {
    writeBytes(iniPath(), "[plaudex]\r\nExeCounter=2147483647\r\n");
    start();
    // One above the largest 32-bit int wraps to the smallest. It is written as a subtraction
    // because 2147483648 alone does not fit an int.
    EXPECT_EQ(settings().exeCounter, -2147483647 - 1);
    EXPECT_NE(ini().find("ExeCounter=-2147483648\r\n"), std::string::npos);
}
