#include <gtest/gtest.h>
#include <string>

#include "behaviour/program_fixture.h"

namespace {

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;

// Walk: daily (calendar), counted the day before. Read: no cycle, never counted. The
// clock stands at 2006/08/18 09:05:03.
std::string startFile(const std::string& settings = "") {
    return "[plaudex]\r\nPlaudex00=Walk\r\nPlaudex01=Read\r\n" + settings +
           "[Walk]\r\nPoint=10\r\nGoal=100\r\nNowPoint=80\r\nCycle=24\r\nCyclePattern=1\r\n"
           "LastPointUpDateTime=2006/08/17 20:00:00\r\n"
           "[Read]\r\nPoint=1\r\nGoal=1000\r\nNowPoint=3\r\nCycle=0\r\n";
}

}  // namespace

// Failures say what the face is.
void PrintTo(const IconFace& face, std::ostream* os) {
    *os << "kind " << static_cast<int>(face.kind) << ", " << face.openCount << " open, "
        << face.progressPerMille << "/1000" << (face.goalReached ? " at a goal" : "");
}

class TrayIconTest : public ProgramTest {
protected:
    void startWith(const std::string& ini) {
        writeBytes(iniPath(), ini);
        start();
    }
    IconFace face() const { return backend.trayIcon ? backend.trayIcon->face : IconFace{}; }
};

// The file and the icon stay as they were until the person chooses; the choice is kept,
// written only when it changes, and checked in the menu.
TEST_F(TrayIconTest, TheChoiceIsKeptOnceMadeAndTheIconFollowsIt) {
    startWith(startFile());
    choose(TrayPress::Right, {""});
    EXPECT_TRUE(lastMenu().find("iconShowsNothingItem")->checked);
    EXPECT_FALSE(lastMenu().find("iconShowsOpenTodayItem")->checked);
    EXPECT_EQ(lastMenu().find("iconShowsMenu")->caption, "アイコンに表示(&I)");
    EXPECT_EQ(backend.trayIconUpdates, 0);
    EXPECT_EQ(ini().find("IconShows"), std::string::npos);

    choose(TrayPress::Right, {"iconShowsOpenTodayItem"});
    EXPECT_NE(ini().find("IconShows=1\r\n"), std::string::npos);
    EXPECT_EQ(face(), IconFace::OpenCountOf(2));
    EXPECT_TRUE(itemChecked("iconShowsOpenTodayItem"));
    EXPECT_FALSE(itemChecked("iconShowsNothingItem"));
    const std::string before = ini();
    const int updates = backend.trayIconUpdates;
    choose(TrayPress::Right, {"iconShowsOpenTodayItem"});
    EXPECT_EQ(ini(), before) << "the same choice again writes nothing";
    EXPECT_EQ(backend.trayIconUpdates, updates) << "nor draws the icon again";

    choose(TrayPress::Right, {"iconShowsProgressItem"});
    EXPECT_EQ(face(), IconFace::ProgressOf(800));
    restart();
    EXPECT_EQ(face(), IconFace::ProgressOf(800)) << "kept across a restart";
    EXPECT_TRUE(itemChecked("iconShowsProgressItem"));

    choose(TrayPress::Right, {"iconShowsNothingItem"});
    EXPECT_NE(ini().find("IconShows=0\r\n"), std::string::npos);
    EXPECT_EQ(face(), IconFace{});
    EXPECT_TRUE(backend.problems.empty());
}

// What is still open today follows every door's change and the start of the next day,
// waking for that instant alone.
TEST_F(TrayIconTest, TheNumberFollowsEveryDoorAndTheStartOfTheDay) {
    startWith(startFile("IconShows=1\r\n"));
    EXPECT_EQ(face(), IconFace::OpenCountOf(2));
    EXPECT_TRUE(backend.later.empty()) << "nothing to wait for while both are open";

    count(0);
    EXPECT_EQ(face(), IconFace::OpenCountOf(1)) << "counted from the menu";
    ASSERT_EQ(backend.later.size(), 1u) << "one timer, for the next day's start";
    choose(TrayPress::Right, {"undoItem0"});
    EXPECT_EQ(face(), IconFace::OpenCountOf(2)) << "undone";
    EXPECT_EQ(request("count", "Read").exitCode, 0);
    EXPECT_EQ(face(), IconFace::OpenCountOf(1)) << "counted by another process";
    choose(TrayPress::Right, {"pauseItem0"});
    EXPECT_EQ(face(), IconFace{}) << "the one left is paused: no number";

    registerSlot(2, "Tea", 1, 10);
    EXPECT_EQ(face(), IconFace::OpenCountOf(1)) << "a new action is open";

    // Tea counted on another machine, as the next look at the file finds it.
    std::string file = ini();
    const std::string teaStamp = "LastPointUpDateTime=\r\n";
    file.replace(file.find(teaStamp, file.find("[Tea]")), teaStamp.size(),
                 "LastPointUpDateTime=2006/08/18 09:00:00\r\n");
    writeBytes(iniPath(), file);
    choose(TrayPress::Left, {""});
    EXPECT_EQ(face(), IconFace{}) << "counted elsewhere";

    // Midnight: Read and Tea, counted yesterday now, are open again.
    const int updates = backend.trayIconUpdates;
    passTime(15 * kHour);
    EXPECT_EQ(face(), IconFace::OpenCountOf(2));
    EXPECT_EQ(backend.trayIconUpdates, updates + 1);
    EXPECT_TRUE(backend.problems.empty());
}

// The way to the nearest goal, full with its mark while an action stands at its goal.
TEST_F(TrayIconTest, TheBarFillsTowardTheNearestGoalAndMarksAGoalReached) {
    startWith(startFile("IconShows=2\r\n"));
    EXPECT_EQ(face(), IconFace::ProgressOf(800));
    count(0);
    EXPECT_EQ(face(), IconFace::ProgressOf(900));
    passTime(15 * kHour);  // the next day: Walk may be counted again
    backend.boxAnswers.push_back(BoxAnswer::Cancel);
    count(0);
    ASSERT_EQ(backend.boxes.size(), 1u) << "the goal question";
    EXPECT_EQ(face(), IconFace::ProgressOf(1000, true)) << "at its goal after Cancel";
    openForm(0);
    press(form.resetButton);
    EXPECT_EQ(face(), IconFace::ProgressOf(3)) << "reset in the form: Read is nearest now";
    EXPECT_TRUE(backend.problems.empty());
}

// Nothing chosen, nothing is drawn, and the icon asks for no wake of its own.
TEST_F(TrayIconTest, NothingChosenNothingDrawnAndNoTimer) {
    startWith(startFile());
    count(0);
    EXPECT_TRUE(backend.later.empty());
    EXPECT_EQ(backend.trayIconUpdates, 0);
    EXPECT_EQ(face(), IconFace{});
    // A value no choice has, written by hand, is nothing too, and stays as written.
    restart();
    writeBytes(iniPath(), std::string(ini()).insert(ini().find("\r\n") + 2, "IconShows=7\r\n"));
    choose(TrayPress::Right, {""});
    EXPECT_TRUE(lastMenu().find("iconShowsNothingItem")->checked);
    EXPECT_EQ(face(), IconFace{});
    count(1);
    EXPECT_NE(ini().find("IconShows=7\r\n"), std::string::npos);
}
