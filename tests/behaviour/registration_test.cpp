#include <gtest/gtest.h>

#include "behaviour/program_fixture.h"
#include "store/settings.h"

namespace {

const std::string Walk =
    "[plaudex]\r\nPlaudex03=Walk\r\nClickHistory=1\r\n"
    "[Walk]\r\nGoalMessage=ok\r\nPoint=4\r\nGoal=40\r\nNowPoint=8\r\n"
    "LastPointUpDateTime=2006/08/17 10:00:00\r\nCycle=168\r\nCyclePattern=0\r\nEqual=0\r\n";

}  // namespace

class RegistrationTest : public ProgramTest {
protected:
    void click(TButton* button) {
        app->invokeGuarded([&] { button->Click(); });
    }
};

TEST_F(RegistrationTest, AnEmptySlotOpensWithTheDefaultsAndTheFocusOnTheName) {
    start();
    openForm(3);
    EXPECT_TRUE(backend.formShowing);
    EXPECT_EQ(form->caption(), "3 : ");
    EXPECT_EQ(form->edtTag->text(), "3");
    EXPECT_EQ(form->edtPlaudex->text(), "");
    EXPECT_EQ(form->edtPoint->text(), "1");
    EXPECT_EQ(form->edtGoal->text(), "1000");
    EXPECT_TRUE(form->rbnCycleNone->checked());
    EXPECT_TRUE(form->rbnCycleType->checked());
    EXPECT_TRUE(form->rbnEqualOver->checked());
    EXPECT_EQ(form->edtNowPoint->text(), "0");
    EXPECT_EQ(form->edtLastPointUpDateTime->text(), "");
    EXPECT_EQ(backend.focused, "edtPlaudex");
    EXPECT_EQ(form->Memo1->lines(),
              (std::vector<std::string>{"Plaudexカウンタ", "plaudex.exe", "version 1.1a"}));
}

TEST_F(RegistrationTest, ARegisteredSlotShowsItsOwnValuesWithTheFocusOnOK) {
    writeBytes(iniPath(), sjis(Walk));
    start();
    openForm(0);  // another slot first: its values must not leak into slot 3
    openForm(3);
    EXPECT_EQ(form->caption(), "3 : Walk");
    EXPECT_EQ(form->edtPlaudex->text(), "Walk");
    EXPECT_EQ(form->edtGoalMessage->text(), "ok");
    EXPECT_EQ(form->udnPoint->position(), 4);
    EXPECT_EQ(form->udnGoal->position(), 40);
    EXPECT_TRUE(form->rbnWeekly->checked());
    EXPECT_FALSE(form->rbnCycleNone->checked());
    // Tab enters the group at its checked button.
    EXPECT_TRUE(form->rbnWeekly->tabStop());
    EXPECT_FALSE(form->rbnCycleNone->tabStop());
    EXPECT_TRUE(form->rbnPassageType->checked());
    EXPECT_FALSE(form->rbnCycleType->checked());
    EXPECT_TRUE(form->rbnOver->checked());
    EXPECT_EQ(form->edtNowPoint->text(), "8");
    EXPECT_EQ(form->GroupBox4->caption(), "カウント状況");
    EXPECT_EQ(backend.focused, "btnOK");
    // Every opening adds the version text once more.
    EXPECT_EQ(form->Memo1->lines().size(), 6u);

    // OK without changes keeps every field and stamps the registration time.
    clock.set({2006, 8, 20, 12, 0, 0, 0});
    click(form->btnOK);
    EXPECT_FALSE(backend.formShowing);
    const RewardSlot& slot = SlotTable[3];
    EXPECT_EQ(slot.ResistPlaudexDateTime, "2006/08/20 12:00:00");
    EXPECT_EQ(slot.Point, 4);
    EXPECT_EQ(slot.Goal, 40);
    EXPECT_EQ(slot.Cycle, 168);
    EXPECT_FALSE(slot.CyclePattern);
    EXPECT_FALSE(slot.Equal);
    EXPECT_EQ(slot.NowPoint, 8);
    EXPECT_EQ(slot.LastPointUpDateTime, "2006/08/17 10:00:00");
    EXPECT_EQ(log(), sjis("2006/08/20 12:00:00 00008 => 00008 「Walk」登録・修正しました。\r\n"));
}

TEST_F(RegistrationTest, HiddenCountStatusLeavesAnEmptyUntitledFrame) {
    writeBytes(iniPath(), sjis(Walk));
    start();
    openForm(3);
    EXPECT_TRUE(form->edtNowPoint->visible());
    choose(WM_RBUTTONDOWN, {"popPointShow"});
    EXPECT_TRUE(form->edtNowPoint->visible());  // an open form does not change
    openForm(3);
    EXPECT_FALSE(form->edtNowPoint->visible());
    EXPECT_FALSE(form->edtLastPointUpDateTime->visible());
    EXPECT_EQ(form->GroupBox4->caption(), "");
    EXPECT_TRUE(form->GroupBox4->visible());
}

TEST_F(RegistrationTest, OutOfRangeStoredValuesShowClampedAndOKStoresWhatShows) {
    writeBytes(
        iniPath(),
        sjis("[plaudex]\r\nPlaudex01=Odd\r\n[Odd]\r\nPoint=50\r\nGoal=20000\r\nCycle=5\r\n"));
    start();
    openForm(1);
    EXPECT_TRUE(form->rbnCycleNone->checked());
    EXPECT_EQ(form->edtPoint->text(), "10");
    EXPECT_EQ(form->edtGoal->text(), "10000");
    click(form->btnOK);
    EXPECT_EQ(SlotTable[1].Cycle, 0);
    EXPECT_EQ(SlotTable[1].Point, 10);
    EXPECT_EQ(SlotTable[1].Goal, 10000);
}

TEST_F(RegistrationTest, TypedNumbersCountOnlyWhenWholeAndInRange) {
    start();
    openForm(0);
    for (char refused : {'a', '-', ' ', '.'}) {
        EXPECT_EQ(form->edtPoint->keyPress(refused), '\0') << refused;
    }
    for (char accepted : {'0', '9', '\b'}) {
        EXPECT_EQ(form->edtPoint->keyPress(accepted), accepted);
    }
    EXPECT_EQ(form->edtGoal->keyPress('x'), 'x');  // the goal has no filter
    form->edtGoal->setText("50");
    EXPECT_EQ(form->udnGoal->position(), 50);
    form->edtGoal->setText("20000");
    EXPECT_EQ(form->udnGoal->position(), 50);
    form->edtGoal->setText("abc");
    EXPECT_EQ(form->udnGoal->position(), 50);
}

TEST_F(RegistrationTest, ResetAndDeleteLogAndChangeOnlyWhatTheySay) {
    writeBytes(iniPath(), sjis(Walk));
    start();
    clock.set({2006, 8, 21, 8, 0, 0, 0});
    openForm(3);
    form->edtGoalMessage->setText("edited but not kept");
    click(form->btnReset);
    EXPECT_FALSE(backend.formShowing);
    EXPECT_EQ(SlotTable[3].NowPoint, 0);
    EXPECT_EQ(SlotTable[3].LastPointUpDateTime, "");
    EXPECT_EQ(SlotTable[3].GoalMessage, "ok");

    openForm(3);
    click(form->btnDel);
    EXPECT_FALSE(SlotTable[3].registered());
    EXPECT_EQ(Settings->GetPlaudex03(), "");
    EXPECT_EQ(log(), sjis("2006/08/21 08:00:00 00008 => 00000 「Walk」リセットしました。\r\n"
                          "2006/08/21 08:00:00 00000 => 00000 「Walk」削除しました。\r\n"));
    choose(WM_RBUTTONDOWN, {""});
    EXPECT_EQ(lastMenu().find("popResist03")->caption, "&3: ");
    EXPECT_FALSE(lastMenu().find("popUndo03")->visible);

    // The old section stays in the file; the slot is free at the next start.
    restart();
    EXPECT_FALSE(SlotTable[3].registered());
    ASSERT_TRUE(exitProgram());
    EXPECT_NE(ini().find("[Walk]\r\nGoalMessage=ok\r\n"), std::string::npos);
}

TEST_F(RegistrationTest, CancelStoresNothing) {
    writeBytes(iniPath(), sjis(Walk));
    start();
    openForm(3);
    form->edtPlaudex->setText("Run");
    form->udnPoint->setPosition(9);
    click(form->btnCancel);
    EXPECT_FALSE(backend.formShowing);
    EXPECT_EQ(SlotTable[3].Name, "Walk");
    EXPECT_EQ(SlotTable[3].Point, 4);
    EXPECT_FALSE(fileExists(logPath()));
}

TEST_F(RegistrationTest, RefusedNamesAndMessagesStoreNothing) {
    writeBytes(iniPath(), sjis(Walk));
    start();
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
        backend.boxes.clear();
        openForm(5);
        form->edtPlaudex->setText(c.name);
        form->edtGoalMessage->setText(c.message);
        click(form->btnOK);
        ASSERT_EQ(backend.boxes.size(), 1u);
        EXPECT_NE(lastBox().request.text.find(c.says), std::string::npos) << lastBox().request.text;
        EXPECT_TRUE(backend.formShowing);
        EXPECT_FALSE(SlotTable[5].registered());
        EXPECT_EQ(Settings->GetPlaudex05(), "");
    }
    EXPECT_FALSE(fileExists(logPath()));
}

TEST_F(RegistrationTest, NamesAreTrimmedAndAnEmptyNameFreesTheSlot) {
    writeBytes(iniPath(), sjis(Walk));
    start();
    registerSlot(6, "  散歩  ", 2, 30);
    EXPECT_EQ(SlotTable[6].Name, "散歩");
    EXPECT_EQ(Settings->GetPlaudex06(), "散歩");

    openForm(3);
    form->edtPlaudex->setText("");
    click(form->btnOK);
    EXPECT_FALSE(SlotTable[3].registered());
    EXPECT_EQ(Settings->GetPlaudex03(), "");
}

TEST_F(RegistrationTest, CountsFromTheTrayWhileTheFormIsOpenSurviveOK) {
    writeBytes(iniPath(), sjis(Walk));
    start();
    openForm(3);
    clock.set({2006, 8, 30, 9, 0, 0, 0});  // a week on: the weekly gate is open
    backend.boxAnswers.push_back(mrCancel);
    count(3);
    EXPECT_EQ(SlotTable[3].NowPoint, 12);
    click(form->btnOK);
    EXPECT_EQ(SlotTable[3].NowPoint, 12);
    EXPECT_EQ(SlotTable[3].LastPointUpDateTime, "2006/08/30 09:00:00");
    EXPECT_NE(log().find(sjis("00012 => 00012 「Walk」登録・修正しました。")), std::string::npos);
}

TEST_F(RegistrationTest, ARegisteredSlotIsSavedAndFoundAgainAfterARestart) {
    start();
    registerSlot(2, "ジョギング", 3, 30, "ケーキ");
    openForm(2);
    form->rbnHourly->setChecked(true);
    form->rbnPassageType->setChecked(true);
    form->rbnOver->setChecked(true);
    click(form->btnOK);
    count(2);
    restart();
    const RewardSlot& slot = SlotTable[2];
    EXPECT_EQ(slot.Name, "ジョギング");
    EXPECT_EQ(slot.GoalMessage, "ケーキ");
    EXPECT_EQ(slot.Point, 3);
    EXPECT_EQ(slot.Goal, 30);
    EXPECT_EQ(slot.NowPoint, 3);
    EXPECT_EQ(slot.Cycle, 1);
    EXPECT_FALSE(slot.CyclePattern);
    EXPECT_FALSE(slot.Equal);
    EXPECT_EQ(slot.LastPointUpDateTime, "2006/08/18 09:05:03");
    ASSERT_TRUE(exitProgram());
    EXPECT_NE(ini().find(sjis("[ジョギング]\r\nResistPlaudexDateTime=2006/08/18 09:05:03\r\n"
                              "GoalMessage=ケーキ\r\nPoint=3\r\nGoal=30\r\nNowPoint=3\r\n"
                              "LastPointUpDateTime=2006/08/18 09:05:03\r\nCycle=1\r\n"
                              "CyclePattern=0\r\nEqual=0\r\n")),
              std::string::npos);
}
