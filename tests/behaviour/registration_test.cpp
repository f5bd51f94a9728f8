/*
 * Drives the registration form from outside: a test puts an INI file in place where it needs one,
 * starts the program, opens the form on a slot, edits fields and presses a button. It then
 * compares what the form shows with what the slot, the settings, the INI text and the history log
 * hold. The file has to be written before start(), because the slots are expected to be filled
 * from it right afterwards. The checks separate three states that can differ: text typed in the
 * form, values kept by the running program, and bytes on disk.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "behaviour/program_fixture.h"

namespace {

// Fills slot 3 with values that differ from the form's defaults, so a field left at its default
// shows up. Cycle is in hours: 168 = 7 * 24 selects the weekly button. CyclePattern=0 selects
// elapsed time instead of the calendar, and Equal=0 selects "over" instead of "at least".
const std::string Walk =
    "[plaudex]\r\nPlaudex03=Walk\r\nClickHistory=1\r\n"
    "[Walk]\r\nGoalMessage=ok\r\nPoint=4\r\nGoal=40\r\nNowPoint=8\r\n"
    "LastPointUpDateTime=2006/08/17 10:00:00\r\nCycle=168\r\nCyclePattern=0\r\nEqual=0\r\n";

}  // namespace

using RegistrationTest = ProgramTest;

// Runs without an INI file, so what shows here are the form's own defaults. The caption still
// carries the separator after the slot number, with nothing where the name would be.
TEST_F(RegistrationTest, AnEmptySlotOpensWithTheDefaultsAndTheFocusOnTheName) {
    start();
    openForm(3);
    EXPECT_TRUE(backend.formShowing);
    EXPECT_EQ(formCaption(), "3 : ");
    EXPECT_EQ(editedSlot(), 3);
    EXPECT_EQ(form.nameEdit->text(), "");
    EXPECT_EQ(form.pointsPerCountEdit->text(), "1");
    EXPECT_EQ(form.goalEdit->text(), "1000");
    EXPECT_TRUE(form.noCycleRadio->checked());
    EXPECT_TRUE(form.calendarRadio->checked());
    EXPECT_TRUE(form.atLeastRadio->checked());
    EXPECT_EQ(form.pointsNowEdit->text(), "0");
    EXPECT_EQ(form.lastCountEdit->text(), "");
    EXPECT_EQ(focusedControl(), "nameEdit");
    // One opening puts in three lines; the next test opens the form twice and expects six.
    EXPECT_EQ(form.versionMemo->lines(),
              (std::vector<std::string>{"Plaudexカウンタ", "plaudex.exe", "version 1.1a"}));
}

TEST_F(RegistrationTest, ARegisteredSlotShowsItsOwnValuesWithTheFocusOnOK) {
    writeBytes(iniPath(), sjis(Walk));
    start();
    openForm(0);  // another slot first: its values must not leak into slot 3
    openForm(3);
    EXPECT_EQ(formCaption(), "3 : Walk");
    EXPECT_EQ(form.nameEdit->text(), "Walk");
    EXPECT_EQ(form.goalMessageEdit->text(), "ok");
    EXPECT_EQ(form.pointsPerCountSpin->position(), 4);
    EXPECT_EQ(form.goalSpin->position(), 40);
    EXPECT_TRUE(form.weeklyRadio->checked());
    EXPECT_FALSE(form.noCycleRadio->checked());
    // Tab enters the group at its checked button.
    EXPECT_TRUE(form.weeklyRadio->tabStop());
    EXPECT_FALSE(form.noCycleRadio->tabStop());
    EXPECT_TRUE(form.elapsedRadio->checked());
    EXPECT_FALSE(form.calendarRadio->checked());
    EXPECT_TRUE(form.overRadio->checked());
    EXPECT_EQ(form.pointsNowEdit->text(), "8");
    EXPECT_EQ(form.countStatusGroup->caption(), "カウント状況");
    EXPECT_EQ(focusedControl(), "okButton");
    // Every opening adds the version text once more.
    EXPECT_EQ(form.versionMemo->lines().size(), 6u);

    // OK without changes keeps every field and stamps the registration time.
    clock.set({2006, 8, 20, 12, 0, 0, 0});
    press(form.okButton);
    EXPECT_FALSE(backend.formShowing);
    // The this-> is needed: the new local is also called slot and already hides the fixture's
    // method inside its own initializer.
    const SlotView slot = this->slot(3);
    EXPECT_EQ(slot.registeredAt, "2006/08/20 12:00:00");
    EXPECT_EQ(slot.point, 4);
    EXPECT_EQ(slot.goal, 40);
    EXPECT_EQ(slot.cycle, 168);
    EXPECT_FALSE(slot.calendarCycle);
    EXPECT_FALSE(slot.atLeastGoal);
    EXPECT_EQ(slot.nowPoint, 8);
    EXPECT_EQ(slot.lastCount, "2006/08/17 10:00:00");
    // The two numbers are the points before and after. Registering leaves them alone, so both read
    // 00008. The log is compared as Shift_JIS bytes, hence the conversion.
    EXPECT_EQ(log(), sjis("2006/08/20 12:00:00 00008 => 00008 「Walk」登録・修正しました。\r\n"));
}

TEST_F(RegistrationTest, HiddenCountStatusLeavesAnEmptyUntitledFrame) {
    writeBytes(iniPath(), sjis(Walk));
    start();
    openForm(3);
    EXPECT_TRUE(form.pointsNowEdit->visible());
    // The menu choice changes a setting that is applied when the form is opened, so the second
    // openForm(3) is what hides the fields.
    choose(TrayPress::Right, {"showCountStatusItem"});
    EXPECT_TRUE(form.pointsNowEdit->visible());  // an open form does not change
    openForm(3);
    EXPECT_FALSE(form.pointsNowEdit->visible());
    EXPECT_FALSE(form.lastCountEdit->visible());
    EXPECT_EQ(form.countStatusGroup->caption(), "");
    EXPECT_TRUE(form.countStatusGroup->visible());
}

// Point=50 is cut to 10 and Goal=20000 to 10000. Cycle=5 matches none of the offered cycles and
// falls back to no cycle. OK then stores these shown values in place of the ones read.
TEST_F(RegistrationTest, OutOfRangeStoredValuesShowClampedAndOKStoresWhatShows) {
    writeBytes(
        iniPath(),
        sjis("[plaudex]\r\nPlaudex01=Odd\r\n[Odd]\r\nPoint=50\r\nGoal=20000\r\nCycle=5\r\n"));
    start();
    openForm(1);
    EXPECT_TRUE(form.noCycleRadio->checked());
    EXPECT_EQ(form.pointsPerCountEdit->text(), "10");
    EXPECT_EQ(form.goalEdit->text(), "10000");
    press(form.okButton);
    EXPECT_EQ(slot(1).cycle, 0);
    EXPECT_EQ(slot(1).point, 10);
    EXPECT_EQ(slot(1).goal, 10000);
}

TEST_F(RegistrationTest, TypedNumbersCountOnlyWhenWholeAndInRange) {
    start();
    openForm(0);
    // keyPress returns the character that gets through, or '\0' when the field swallows it.
    // Backspace has to pass, or the field could not be corrected.
    for (char refused : {'a', '-', ' ', '.'}) {
        EXPECT_EQ(form.pointsPerCountEdit->keyPress(refused), '\0') << refused;
    }
    for (char accepted : {'0', '9', '\b'}) {
        EXPECT_EQ(form.pointsPerCountEdit->keyPress(accepted), accepted);
    }
    EXPECT_EQ(form.goalEdit->keyPress('x'), 'x');  // the goal has no filter
    form.goalEdit->setText("50");
    EXPECT_EQ(form.goalSpin->position(), 50);
    // Typed text is treated differently from stored values: 20000 is not cut to 10000 but ignored,
    // so the spin stays at the last good number, 50.
    form.goalEdit->setText("20000");
    EXPECT_EQ(form.goalSpin->position(), 50);
    form.goalEdit->setText("abc");
    EXPECT_EQ(form.goalSpin->position(), 50);
}

TEST_F(RegistrationTest, ResetAndDeleteLogAndChangeOnlyWhatTheySay) {
    writeBytes(iniPath(), sjis(Walk));
    start();
    clock.set({2006, 8, 21, 8, 0, 0, 0});
    openForm(3);
    form.goalMessageEdit->setText("edited but not kept");
    press(form.resetButton);
    EXPECT_FALSE(backend.formShowing);
    EXPECT_EQ(slot(3).nowPoint, 0);
    EXPECT_EQ(slot(3).lastCount, "");
    // The reset works on the stored slot and closes the form, so the message typed above is
    // dropped.
    EXPECT_EQ(slot(3).goalMessage, "ok");

    openForm(3);
    press(form.deleteButton);
    EXPECT_FALSE(slot(3).registered);
    EXPECT_EQ(settings().actionNames[3], "");
    // The deletion logs 00000 on both sides because the reset before it had already taken the 8
    // points.
    EXPECT_EQ(log(), sjis("2006/08/21 08:00:00 00008 => 00000 「Walk」リセットしました。\r\n"
                          "2006/08/21 08:00:00 00000 => 00000 「Walk」削除しました。\r\n"));
    // Opens the menu again so that lastMenu() reflects the deletion.
    choose(TrayPress::Right, {""});
    EXPECT_EQ(lastMenu().find("registerItem3")->caption, "&3: ");
    EXPECT_FALSE(lastMenu().find("undoItem3")->visible);

    // The old section stays in the file; the slot is free at the next start.
    restart();
    EXPECT_FALSE(slot(3).registered);
    ASSERT_TRUE(exitProgram());
    EXPECT_NE(ini().find("[Walk]\r\nGoalMessage=ok\r\n"), std::string::npos);
}

TEST_F(RegistrationTest, CancelStoresNothing) {
    writeBytes(iniPath(), sjis(Walk));
    start();
    openForm(3);
    form.nameEdit->setText("Run");
    form.pointsPerCountSpin->setPosition(9);
    press(form.cancelButton);
    EXPECT_FALSE(backend.formShowing);
    EXPECT_EQ(slot(3).name, "Walk");
    EXPECT_EQ(slot(3).point, 4);
    // Even the log file is missing, since nothing was logged in this run.
    EXPECT_FALSE(fileExists(logPath()));
}

TEST_F(RegistrationTest, RefusedNamesAndMessagesStoreNothing) {
    writeBytes(iniPath(), sjis(Walk));
    start();
    // The field says holds a part of the expected message, enough to tell which rule refused the
    // input.
    struct Case {
        std::string name;
        std::string message;
        std::string says;
    };
    const Case cases[] = {
        {"walk", "", "3 番に登録済み"},  // the file would take it for Walk's section
        {"a]b", "", "「]」"},           {"tab\there", "", "制御文字"},
        {"笑顔😀", "", "保存できない"},  {"Run", "goal 😀", "メッセージに保存できない"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so the size check below counts this case's box alone.
        backend.boxes.clear();
        openForm(5);
        form.nameEdit->setText(c.name);
        form.goalMessageEdit->setText(c.message);
        press(form.okButton);
        ASSERT_EQ(backend.boxes.size(), 1u);
        EXPECT_NE(lastBox().request.text.find(c.says), std::string::npos) << lastBox().request.text;
        // The form stays open after a refusal, and the next case calls openForm(5) on it again.
        EXPECT_TRUE(backend.formShowing);
        EXPECT_FALSE(slot(5).registered);
        EXPECT_EQ(settings().actionNames[5], "");
    }
    EXPECT_FALSE(fileExists(logPath()));
}

TEST_F(RegistrationTest, NamesAreTrimmedAndAnEmptyNameFreesTheSlot) {
    writeBytes(iniPath(), sjis(Walk));
    start();
    registerSlot(6, "  散歩  ", 2, 30);
    EXPECT_EQ(slot(6).name, "散歩");
    EXPECT_EQ(settings().actionNames[6], "散歩");

    openForm(3);
    // OK with an empty name acts as a deletion, without the delete button.
    form.nameEdit->setText("");
    press(form.okButton);
    EXPECT_FALSE(slot(3).registered);
    EXPECT_EQ(settings().actionNames[3], "");
}

TEST_F(RegistrationTest, CountsFromTheTrayWhileTheFormIsOpenSurviveOK) {
    writeBytes(iniPath(), sjis(Walk));
    start();
    openForm(3);
    clock.set({2006, 8, 30, 9, 0, 0, 0});  // a week on: the weekly gate is open
    backend.boxAnswers.push_back(BoxAnswer::Cancel);
    count(3);
    EXPECT_EQ(slot(3).nowPoint, 12);
    // The form was opened at 8 points and the count made it 8 + 4 = 12. OK must not write the old
    // 8 back.
    press(form.okButton);
    EXPECT_EQ(slot(3).nowPoint, 12);
    EXPECT_EQ(slot(3).lastCount, "2006/08/30 09:00:00");
    EXPECT_NE(log().find(sjis("00012 => 00012 「Walk」登録・修正しました。")), std::string::npos);
}

TEST_F(RegistrationTest, ARegisteredSlotIsSavedAndFoundAgainAfterARestart) {
    start();
    registerSlot(2, "ジョギング", 3, 30, "ケーキ");
    // Opened a second time to set the cycle and goal choices, which registerSlot is not given.
    openForm(2);
    form.hourlyRadio->setChecked(true);
    form.elapsedRadio->setChecked(true);
    form.overRadio->setChecked(true);
    press(form.okButton);
    count(2);
    restart();
    const SlotView slot = this->slot(2);
    EXPECT_EQ(slot.name, "ジョギング");
    EXPECT_EQ(slot.goalMessage, "ケーキ");
    EXPECT_EQ(slot.point, 3);
    EXPECT_EQ(slot.goal, 30);
    EXPECT_EQ(slot.nowPoint, 3);
    EXPECT_EQ(slot.cycle, 1);
    EXPECT_FALSE(slot.calendarCycle);
    EXPECT_FALSE(slot.atLeastGoal);
    // The clock is not moved in this test, so the registration and the count carry the same time.
    EXPECT_EQ(slot.lastCount, "2006/08/18 09:05:03");
    ASSERT_TRUE(exitProgram());
    // Compared as one block, so the order of the keys matters as well as their values.
    EXPECT_NE(ini().find(sjis("[ジョギング]\r\nResistPlaudexDateTime=2006/08/18 09:05:03\r\n"
                              "GoalMessage=ケーキ\r\nPoint=3\r\nGoal=30\r\nNowPoint=3\r\n"
                              "LastPointUpDateTime=2006/08/18 09:05:03\r\nCycle=1\r\n"
                              "CyclePattern=0\r\nEqual=0\r\n")),
              std::string::npos);
}

TEST_F(RegistrationTest, AResetIsKeptWhenItsHistoryLineCannotBeWritten) {
    writeBytes(iniPath(), sjis(Walk));
    start();
    // A folder where the log belongs: the line cannot be appended.
    std::filesystem::create_directory(logPath());
    openForm(3);
    press(form.resetButton);
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(lastBox().request.kind, MessageBoxRequest::Kind::Error);
    EXPECT_EQ(slot(3).nowPoint, 0);
    // Read without leaving the program first: the reset is already on disk although its log line
    // failed.
    EXPECT_NE(ini().find("[Walk]\r\nGoalMessage=ok\r\nPoint=4\r\nGoal=40\r\nNowPoint=0\r\n"),
              std::string::npos)
        << ini();
}
