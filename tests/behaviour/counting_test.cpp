/*
 * Checks what a count, a goal, a reset, an undo and a pause do to the points, the overall
 * counters, the log and the menus. Most tests begin with startWithRun(), which registers one
 * action through the form and leaves no log behind, then drive the program through its menus and
 * compare the log with lines built by line(). Answers to the goal question are queued in
 * backend.boxAnswers before the count that asks it, because the question comes up inside that
 * count. The last test changes the INI while a menu is open, to show that a choice is decided on
 * the file and not on what the menu showed.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "behaviour/program_fixture.h"

namespace {

// The time the program's clock has to show during these tests; line() and the checks of lastCount
// rely on it.
const std::string Stamp = "2006/08/18 09:05:03";

}  // namespace

class CountingTest : public ProgramTest {
protected:
    // Slot 0 "Run": 5 points a count, goal 10, no cycle, history on.
    void startWithRun(bool equal = true, const std::string& message = "やった！") {
        start();
        // The history is off at first, so one toggle turns it on. Choosing the item again later
        // turns it off.
        choose(TrayPress::Right, {"clickHistoryItem"});
        openForm(0);
        form.nameEdit->setText("Run");
        form.pointsPerCountSpin->setPosition(5);
        form.goalSpin->setPosition(10);
        form.goalMessageEdit->setText(message);
        (equal ? form.atLeastRadio : form.overRadio)->setChecked(true);
        press(form.okButton);
        // Registering through the form writes to the log as well. Removing it here lets the tests
        // compare the whole log with the counts alone.
        std::filesystem::remove(logPath());
    }
    // The log line expected for a change of points, in the CP932 bytes of the file. The padding to
    // five digits works for 0 to 99 only: line(5, 10) holds "00005 => 00010".
    std::string line(int from, int to, const std::string& message = "") {
        return sjis(Stamp + " " + (from < 10 ? "0000" : "000") + std::to_string(from) + " => " +
                    (to < 10 ? "0000" : "000") + std::to_string(to) + " 「Run」" + message +
                    "\r\n");
    }
};

TEST_F(CountingTest, GoalIsReachedAtEqualPointsOnlyWithTheAtLeastRule) {
    startWithRun(true);
    count(0);
    // 5 points are below the goal of 10; the second count makes 10, which is enough under this
    // rule.
    EXPECT_TRUE(backend.boxes.empty());
    backend.boxAnswers.push_back(BoxAnswer::Cancel);
    count(0);
    ASSERT_EQ(backend.boxes.size(), 1u);
    const MessageBoxRequest& box = lastBox().request;
    EXPECT_EQ(box.kind, MessageBoxRequest::Kind::Question);
    EXPECT_EQ(box.buttons, BoxButtons::YesNoCancel);
    EXPECT_EQ(box.caption, "Plaudexカウンタ");
    EXPECT_EQ(box.text,
              "やった！\r\n（Run）\r\n\r\n"
              "※カウンタリセットしますか？　リセットせずに再設定するならば、いいえ。");
    // The goal message is added only to the line of the count that reached the goal.
    EXPECT_EQ(log(), line(0, 5) + line(5, 10, "やった！"));
}

TEST_F(CountingTest, GoalNeedsMoreThanTheGoalWithTheGreaterThanRule) {
    startWithRun(false);
    count(0);
    count(0);
    // Two counts give exactly 10, which is not more than the goal. The third gives 15 and asks.
    EXPECT_TRUE(backend.boxes.empty());
    backend.boxAnswers.push_back(BoxAnswer::Cancel);
    count(0);
    EXPECT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(slot(0).nowPoint, 15);
}

TEST_F(CountingTest, CancelKeepsThePointsAndTheNextCountAsksAgain) {
    startWithRun();
    count(0);
    // One answer for each of the next two counts: at 10 and again at 15 the goal is reached, as
    // Cancel took nothing back.
    backend.boxAnswers = {BoxAnswer::Cancel, BoxAnswer::Cancel};
    count(0);
    EXPECT_EQ(slot(0).nowPoint, 10);
    EXPECT_EQ(slot(0).lastCount, Stamp);
    count(0);
    EXPECT_EQ(backend.boxes.size(), 2u);
    EXPECT_EQ(slot(0).nowPoint, 15);
}

TEST_F(CountingTest, YesResetsAndLogsTwoLinesWithOneDate) {
    startWithRun();
    count(0);
    backend.boxAnswers.push_back(BoxAnswer::Yes);
    clock.set({2006, 8, 18, 9, 5, 3, 0});
    count(0);
    EXPECT_EQ(slot(0).nowPoint, 0);
    EXPECT_EQ(slot(0).lastCount, "");
    // Both lines of the second count start from 5, the points before it, although that count had
    // already brought them to 10.
    EXPECT_EQ(log(), line(0, 5) + line(5, 10, "やった！") + line(5, 0, "リセットしました。"));
    // A reset clears the slot's points and date but leaves the overall counters: 2 clicks of 5
    // points stay.
    EXPECT_EQ(settings().allClickCounter, 2);
    EXPECT_EQ(settings().allPointCounter, 10);
}

TEST_F(CountingTest, NoOpensTheFormOnTheCountedSlot) {
    startWithRun();
    count(0);
    backend.boxAnswers.push_back(BoxAnswer::No);
    count(0);
    EXPECT_TRUE(backend.formShowing);
    EXPECT_EQ(formCaption(), "0 : Run");
    // The form opens after the count was applied, and No resets nothing, so it shows 10 and the
    // new date.
    EXPECT_EQ(form.pointsNowEdit->text(), "10");
    EXPECT_EQ(form.lastCountEdit->text(), Stamp);
}

TEST_F(CountingTest, AnEmptyGoalMessageShowsTheStockTextButLogsNothing) {
    startWithRun(true, "");
    count(0);
    backend.boxAnswers.push_back(BoxAnswer::Cancel);
    count(0);
    // rfind with position 0 matches only at the start, so this compares the beginning of the text
    // and leaves the question after it open.
    EXPECT_EQ(
        lastBox().request.text.rfind("たまには自分に「Plaudex」もいいんじゃない？\r\n（Run）", 0),
        0u);
    EXPECT_EQ(log(), line(0, 5) + line(5, 10));
}

TEST_F(CountingTest, UndoStopsAtZeroButTakesTheWholePointOffTheCounters) {
    // Fewer points than one count is worth: 3 - 5 stops at 0 in the slot, while the overall
    // counters, missing here and so 0, go down by the full 5 and by 1 click.
    writeBytes(iniPath(), sjis("[plaudex]\r\nPlaudex00=Run\r\nClickHistory=1\r\n"
                               "[Run]\r\nPoint=5\r\nNowPoint=3\r\nCycle=0\r\n"));
    start();
    choose(TrayPress::Right, {"undoItem0"});
    EXPECT_EQ(slot(0).nowPoint, 0);
    EXPECT_EQ(settings().allPointCounter, -5);
    EXPECT_EQ(settings().allClickCounter, -1);
    EXPECT_EQ(log(), line(3, 0));
    // Nothing left to undo.
    choose(TrayPress::Right, {""});
    EXPECT_FALSE(lastMenu().find("undoItem0")->enabled);
    ASSERT_TRUE(exitProgram());
    EXPECT_NE(ini().find("AllPointCounter=-5\r\n"), std::string::npos);
}

TEST_F(CountingTest, AfterAnUndoTheSlotCountsAgainInsideItsCycle) {
    startWithRun();
    openForm(0);
    form.dailyRadio->setChecked(true);
    press(form.okButton);
    count(0);
    choose(TrayPress::Left, {""});
    // A daily action counted today is held until its next cycle.
    EXPECT_FALSE(lastMenu().find("countItem0")->enabled);
    choose(TrayPress::Right, {"undoItem0"});
    choose(TrayPress::Left, {""});
    EXPECT_TRUE(lastMenu().find("countItem0")->enabled);
    choose(TrayPress::Right, {""});
    // The one count has been taken back, so there is nothing more to undo.
    EXPECT_FALSE(lastMenu().find("undoItem0")->enabled);
}

TEST_F(CountingTest, PauseBelongsToTheSlotIndexForTheRunOnly) {
    startWithRun();
    choose(TrayPress::Right, {"pauseItem0"});
    openForm(0);
    press(form.deleteButton);
    // A different action in the same slot inherits the pause, because the pause goes with the
    // index and outlives the deletion.
    registerSlot(0, "Swim", 1, 100);
    choose(TrayPress::Left, {""});
    EXPECT_FALSE(lastMenu().find("countItem0")->enabled);

    // The pause is not stored, so a new run starts without it.
    restart();
    choose(TrayPress::Left, {""});
    EXPECT_TRUE(lastMenu().find("countItem0")->enabled);
    EXPECT_EQ(lastMenu().find("countItem0")->caption, "&0: Swim　1点");
}

TEST_F(CountingTest, AFailingLogEndsTheCountAfterItsChangesAndBeforeTheQuestion) {
    startWithRun();
    // A directory at the log's path makes opening the log for writing fail, whatever the user's
    // rights.
    std::filesystem::create_directory(logPath());
    count(0);
    count(0);
    // One error box per count. The second count reaches the goal, yet no question follows the
    // error, so no answer is queued here.
    ASSERT_EQ(backend.boxes.size(), 2u);
    for (const auto& box : backend.boxes) {
        EXPECT_EQ(box.request.kind, MessageBoxRequest::Kind::Error);
        EXPECT_NE(box.request.text.find(logPath()), std::string::npos);
    }
    EXPECT_EQ(slot(0).nowPoint, 10);
    EXPECT_EQ(settings().allClickCounter, 2);
}

TEST_F(CountingTest, WithTheHistoryOffNoLogIsCreated) {
    startWithRun();
    choose(TrayPress::Right, {"clickHistoryItem"});
    count(0);
    openForm(0);
    press(form.resetButton);
    EXPECT_FALSE(fileExists(logPath()));
}

// The menu showed the item open; before the choice was saved another writer (the command
// line, a second machine through a synced folder) counted the same daily action. The
// choice is decided on the file as it is then: nothing more is counted in that cycle, and
// the next menu shows the item held. An undo is decided the same way.
TEST_F(CountingTest, AChoiceIsDecidedOnTheFileAsItIsWhenSaved) {
    const std::string before = sjis(
        "[plaudex]\r\nPlaudex00=Walk\r\nClickHistory=1\r\n"
        "[Walk]\r\nPoint=3\r\nCycle=24\r\nCyclePattern=1\r\n");
    const std::string countedElsewhere = sjis(
        "[plaudex]\r\nPlaudex00=Walk\r\nClickHistory=1\r\nAllClickCounter=1\r\n"
        "AllPointCounter=3\r\n[Walk]\r\nPoint=3\r\nCycle=24\r\nCyclePattern=1\r\n"
        "NowPoint=3\r\nLastPointUpDateTime=2006/08/18 09:00:00\r\n");
    writeBytes(iniPath(), before);
    start();
    // Runs between showing the menu and acting on the choice. It must be cleared afterwards, or
    // the next menu would write the same bytes over the file again.
    backend.whileMenuOpen = [&] { writeBytes(iniPath(), countedElsewhere); };
    count(0);
    backend.whileMenuOpen = nullptr;
    EXPECT_EQ(slot(0).nowPoint, 3);
    // This 1 is the other writer's count; 2 would mean the same day was counted twice.
    EXPECT_EQ(settings().allClickCounter, 1);
    EXPECT_NE(ini().find("NowPoint=3\r\n"), std::string::npos) << ini();
    EXPECT_FALSE(fileExists(logPath())) << "nothing was counted here";
    choose(TrayPress::Left, {""});
    EXPECT_FALSE(lastMenu().find("countItem0")->enabled);

    // The other writer undid its count while the management menu was open.
    choose(TrayPress::Right, {""});
    // Without this the undo below could do nothing merely because its item was disabled.
    ASSERT_TRUE(lastMenu().find("undoItem0")->enabled);
    backend.whileMenuOpen = [&] { writeBytes(iniPath(), before); };
    choose(TrayPress::Right, {"undoItem0"});
    backend.whileMenuOpen = nullptr;
    EXPECT_EQ(slot(0).nowPoint, 0);
    EXPECT_FALSE(fileExists(logPath())) << "nothing was undone here";
}
