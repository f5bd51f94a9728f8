/*
 * Checks when a reminder notice appears, when it is withdrawn and how the form, the menus, the
 * tooltip and the INI file follow along. A test writes an INI text, starts the program and moves a
 * simulated clock; the backend records the notices, boxes and tooltips that result. timesShown
 * counts appearances, while noticeOpen tells whether a notice is still up, and many tests need
 * both. Tests that run several rows in one body start a new process for each and clear the
 * backend's records where earlier ones would be counted again. They also set the clock again,
 * since the time steps are relative.
 */
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "behaviour/program_fixture.h"

namespace {

// Milliseconds, the unit passTime is given throughout.
constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;

// Walk: daily (calendar), counted the day before, reminded at 21:00. Read: no cycle, no
// reminder. The clock stands at 2006/08/18 09:05:03.
std::string startFile(const std::string& walkExtra = "") {
    // Walk is slot 0 and Read is slot 1. walkExtra lands at the end of the [Walk] section, so it
    // has to bring its own line end or it would run into the [Read] header.
    return "[plaudex]\r\nPlaudex00=Walk\r\nPlaudex01=Read\r\nClickHistory=1\r\n"
           "[Walk]\r\nPoint=2\r\nGoal=100\r\nNowPoint=5\r\nCycle=24\r\nCyclePattern=1\r\n"
           "LastPointUpDateTime=2006/08/17 20:00:00\r\nRemindAt=21:00\r\n" +
           walkExtra + "[Read]\r\nPoint=1\r\nNowPoint=3\r\nCycle=0\r\n";
}

// Changes the first match alone, so "NowPoint=5" reaches Walk's line. A text that is not found
// fails the test instead of quietly leaving the file as it was. EXPECT is used because ASSERT
// cannot stand in a function that returns a value.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

// Adds the two steps these tests share. untilNine moves by a fixed 11:55:27 and does not aim at a
// time: 09:05:03 becomes 21:00:30, but any other starting time ends elsewhere. Loops therefore put
// the clock back before they use it again.
class RemindersTest : public ProgramTest {
protected:
    // The file comes first because the program reads it while starting. The text goes out
    // unconverted, which works as long as it is plain ASCII.
    void startWith(const std::string& ini) {
        writeBytes(iniPath(), ini);
        start();
    }
    // From 09:05:03 to 21:00:30 the same day.
    void untilNine() { passTime(11 * kHour + 55 * kMinute + 27'000); }
};

TEST_F(RemindersTest, SpeaksOnceAtItsTimeWithNameAndPointsAndIsGoneAtMidnight) {
    startWith(startFile());
    EXPECT_TRUE(backend.shownNotices.empty());
    // One timer waits, and only one: nothing periodic.
    EXPECT_EQ(backend.later.size(), 1u);
    passTime(kHour);
    EXPECT_EQ(timesShown(0), 0) << "not before its time";
    // An hour has already passed, so this lands at 22:00:30, not 21:00:30. The steps below lead to
    // 22:30:30, then 01:00:30 on the 19th and 22:00:30 that evening.
    untilNine();
    ASSERT_EQ(timesShown(0), 1);
    const Notice& notice = backend.shownNotices.back();
    EXPECT_EQ(notice.title, "Walk");
    EXPECT_NE(notice.body.find("5/100"), std::string::npos) << notice.body;
    EXPECT_TRUE(notice.offerCount);
    passTime(30 * kMinute);
    EXPECT_EQ(timesShown(0), 1) << "once a day";
    EXPECT_TRUE(noticeOpen(0));
    passTime(2 * kHour + 30 * kMinute);  // past midnight
    EXPECT_FALSE(noticeOpen(0)) << "yesterday's notice stays no longer";
    EXPECT_EQ(timesShown(0), 1);
    passTime(21 * kHour);  // the next evening
    EXPECT_EQ(timesShown(0), 2);
    EXPECT_TRUE(backend.problems.empty());
}

// Whether it speaks at 21:00, by what happened to Walk before.
TEST_F(RemindersTest, SpeaksOnlyWhenStillOpenToday) {
    // One row is one state of Walk before 21:00. The field what names it in a failure, and pause
    // asks for the menu choice, since a pause is made in the running program here and not in the
    // file.
    struct Row {
        const char* what;
        std::string file;
        bool pause;
        bool speaks;
    };
    const std::vector<Row> rows = {
        {"counted yesterday", startFile(), false, true},
        {"counted earlier today",
         replaced(startFile(), "2006/08/17 20:00:00", "2006/08/18 08:00:00"), false, false},
        {"paused", startFile(), true, false},
        {"no reminder", replaced(startFile(), "RemindAt=21:00\r\n", ""), false, false},
        {"empty reminder", replaced(startFile(), "RemindAt=21:00", "RemindAt="), false, false},
        {"bad reminder", replaced(startFile(), "RemindAt=21:00", "RemindAt=25:99"), false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        newProcess();
        // timesShown looks at this list, so a notice of the row before would be counted here too.
        backend.shownNotices.clear();
        startWith(row.file);
        if (row.pause) {
            choose(TrayPress::Right, {"pauseItem0"});
        }
        untilNine();
        EXPECT_EQ(timesShown(0), row.speaks ? 1 : 0);
        exitProgram();
        // Back to the starting time, so that untilNine reaches 21:00:30 in the next row as well.
        clock.set({2006, 8, 18, 9, 5, 3, 0});
    }
}

TEST_F(RemindersTest, HeldByAnElapsedCycleItSpeaksOnceTheCycleOpens) {
    // Counted yesterday at 22:00, a full day must pass: open again at 22:00 today.
    startWith(replaced(replaced(startFile(), "CyclePattern=1", "CyclePattern=0"),
                       "2006/08/17 20:00:00", "2006/08/17 22:00:00"));
    // At 21:00:30 only 23 hours and 30 seconds have passed since the count. The hour after it
    // brings 22:00:30, past the full 24 hours, and the held reminder speaks then.
    untilNine();
    EXPECT_EQ(timesShown(0), 0);
    passTime(kHour);
    EXPECT_EQ(timesShown(0), 1);
}

// Each way in adds Walk's two points, 5 to 7, and has to take the notice down. The outside edit
// writes the 7 into the file itself, with a new count time.
TEST_F(RemindersTest, ACountFromAnyDoorWithdrawsTheOpenNotice) {
    const std::vector<std::string> doors = {"menu", "request", "notice", "outside edit"};
    for (const std::string& door : doors) {
        SCOPED_TRACE(door);
        newProcess();
        // Emptied so that "Walk" found in the log below comes from this row's count.
        writeBytes(logPath(), "");
        startWith(startFile());
        untilNine();
        ASSERT_TRUE(noticeOpen(0));
        if (door == "menu") {
            count(0);
        } else if (door == "request") {
            EXPECT_EQ(request("count", "Walk").exitCode, 0);
        } else if (door == "notice") {
            backend.chooseNoticeCount(0);
        } else {
            // Another machine counted through the synced file; the next look takes it.
            writeBytes(iniPath(),
                       replaced(replaced(ini(), "2006/08/17 20:00:00", "2006/08/18 21:00:10"),
                                "NowPoint=5", "NowPoint=7"));
            // Opening the menu makes the program look at the file again; until then it does not
            // have to know of the edit.
            choose(TrayPress::Left, {""});
        }
        EXPECT_FALSE(noticeOpen(0));
        EXPECT_EQ(slot(0).nowPoint, 7);
        // Left out for the outside edit: there the test itself wrote the number, and this program
        // has no count of its own to log.
        if (door != "outside edit") {
            EXPECT_NE(ini().find("NowPoint=7"), std::string::npos);
            EXPECT_NE(log().find("Walk"), std::string::npos) << "a history line, as the item";
        }
        passTime(kHour);
        EXPECT_EQ(timesShown(0), 1) << "counted today: quiet until tomorrow";
        exitProgram();
        backend.shownNotices.clear();
        backend.openNotices.clear();
        // Needed for untilNine in the next row, as the clock now stands at 22:00:30.
        clock.set({2006, 8, 18, 9, 5, 3, 0});
    }
    EXPECT_TRUE(backend.problems.empty());
}

TEST_F(RemindersTest, TheNoticesCountAsksTheGoalQuestionAtTheGoal) {
    startWith(replaced(startFile(), "NowPoint=5", "NowPoint=98"));
    untilNine();
    // Queued before the count, because the question is asked and answered inside it. 98 + 2
    // reaches the goal of 100 exactly, and Cancel leaves the points there.
    backend.boxAnswers.push_back(BoxAnswer::Cancel);
    backend.chooseNoticeCount(0);
    EXPECT_EQ(slot(0).nowPoint, 100);
    ASSERT_FALSE(backend.boxes.empty());
    EXPECT_EQ(backend.boxes.back().request.buttons, BoxButtons::YesNoCancel);
}

TEST_F(RemindersTest, AClickOnTheNoticeDoesWhatASecondLaunchDoesAndTheNoticeStays) {
    startWith(startFile());
    untilNine();
    ASSERT_TRUE(noticeOpen(0));
    EXPECT_TRUE(backend.shownNotices.back().stays) << "a reminder stays until it is done";
    // Compared with the earlier number, so requests made before the click do not matter.
    const int before = backend.showRequests;
    backend.clickNotice(0);
    EXPECT_EQ(backend.showRequests, before + 1);
    EXPECT_EQ(slot(0).nowPoint, 5) << "a click alone counts nothing";
    EXPECT_TRUE(noticeOpen(0)) << "not done yet";
    EXPECT_TRUE(backend.problems.empty());
}

// Walk at 98 of 100, two points a count, no cycle: whichever door counts, the notice is
// gone before the goal question shows, and a Count the server still delivers for it
// (pressed again, or sent twice) counts nothing.
TEST_F(RemindersTest, AtTheGoalTheNoticeGoesBeforeTheQuestionAndCountsOnce) {
    const std::vector<std::string> doors = {"notice", "menu", "request"};
    for (const std::string& door : doors) {
        SCOPED_TRACE(door);
        newProcess();
        backend.shownNotices.clear();
        backend.openNotices.clear();
        backend.boxes.clear();
        // Cycle=0 matters: under the daily cycle a second count would be refused anyway, and the
        // test could not tell whether the late Count itself was ignored.
        startWith(
            replaced(replaced(startFile(), "NowPoint=5", "NowPoint=98"), "Cycle=24", "Cycle=0"));
        untilNine();
        ASSERT_TRUE(noticeOpen(0));
        // Starts as true, so the check below also fails if no question is shown at all.
        bool openDuringQuestion = true;
        backend.boxAnswers.push_back(BoxAnswer::Cancel);
        // Runs while the question is on screen, the one moment at which the order of withdrawing
        // and asking can be seen. It refers to this row's variable and is therefore set anew in
        // each row.
        backend.whileBox = [&] {
            openDuringQuestion = noticeOpen(0);
            // Pressed again while the question shows.
            backend.deliverLateNoticeCount(0);
        };
        if (door == "notice") {
            backend.chooseNoticeCount(0);
        } else if (door == "menu") {
            count(0);
        } else {
            EXPECT_EQ(request("count", "Walk").exitCode, 0);
        }
        EXPECT_FALSE(openDuringQuestion) << "withdrawn before the goal question showed";
        EXPECT_EQ(slot(0).nowPoint, 100);
        // And once more after the question was answered.
        backend.deliverLateNoticeCount(0);
        // Gives a count that was put off time to happen. A second one would show as 102 points.
        waitOnTheLoop(6000);
        EXPECT_EQ(slot(0).nowPoint, 100) << "the notice's Count counted again";
        // Other boxes may appear; exactly one may be the goal question, known by its three
        // buttons.
        EXPECT_EQ(std::count_if(backend.boxes.begin(), backend.boxes.end(),
                                [](const auto& box) {
                                    return box.request.buttons == BoxButtons::YesNoCancel;
                                }),
                  1);
        EXPECT_FALSE(noticeOpen(0));
        exitProgram();
        clock.set({2006, 8, 18, 9, 5, 3, 0});
    }
}

// With no cycle to refuse it, a second count would go through and give 9 points instead of 7.
TEST_F(RemindersTest, TwoPressesOfCountWhileAMenuIsOpenCountOnce) {
    startWith(replaced(startFile(), "Cycle=24", "Cycle=0"));
    untilNine();
    // Both presses arrive while the menu is still up, before either can be handled in the ordinary
    // way.
    backend.whileMenuOpen = [&] {
        backend.chooseNoticeCount(0);
        backend.deliverLateNoticeCount(0);
    };
    choose(TrayPress::Left, {""});
    // A press held back by the open menu gets its turn here.
    waitOnTheLoop(10);
    EXPECT_EQ(slot(0).nowPoint, 7) << "one count of two points";
    EXPECT_FALSE(noticeOpen(0));
    EXPECT_TRUE(backend.problems.empty());
}

TEST_F(RemindersTest, ACountOfAnotherMachineTakesTheNoticeAwayBeforeTheMenuShows) {
    startWith(startFile());
    untilNine();
    ASSERT_TRUE(noticeOpen(0));
    writeBytes(iniPath(), replaced(replaced(ini(), "2006/08/17 20:00:00", "2006/08/18 21:00:10"),
                                   "NowPoint=5", "NowPoint=7"));
    bool openWithMenu = true;
    // Looks while the menu is up. Checking after choose() returns could not tell a withdrawal
    // before the menu from one after it.
    backend.whileMenuOpen = [&] { openWithMenu = noticeOpen(0); };
    choose(TrayPress::Left, {""});
    EXPECT_FALSE(openWithMenu);
}

// The form is open on Read while the count is for Walk, so the press is held off by any open form
// and not just by one on the same slot.
TEST_F(RemindersTest, ACountPressedWhileTheFormShowsIsLetGoAndTheReminderStays) {
    startWith(startFile());
    untilNine();
    openForm(1);
    backend.chooseNoticeCount(0);
    // A long wait, to show that the press was dropped and not merely put off until later.
    waitOnTheLoop(6000);
    EXPECT_EQ(slot(0).nowPoint, 5) << "not counted behind the form";
    EXPECT_TRUE(noticeOpen(0)) << "still not done";
    press(form.cancelButton);
    backend.chooseNoticeCount(0);
    EXPECT_EQ(slot(0).nowPoint, 7) << "a press now counts";
}

TEST_F(RemindersTest, SeveralTimesADaySpeakWhileTheActionIsStillOpen) {
    // Both times belong to one key, separated by a comma.
    const std::string twice = replaced(startFile(), "RemindAt=21:00", "RemindAt=08:00,21:00");
    struct Row {
        const char* what;
        bool countAtTen;
        int timesShown;
    };
    // Left open, Walk speaks at 08:00 and at 21:00. Counted at ten, it is done for the calendar
    // day, and the evening time stays silent.
    const Row rows[] = {{"left open all day", false, 2}, {"counted at ten", true, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        newProcess();
        backend.shownNotices.clear();
        backend.openNotices.clear();
        // An hour before the first of the two times; each row sets its own start, so none has to
        // put the clock back at the end.
        clock.set({2006, 8, 18, 7, 0, 0, 0});
        startWith(twice);
        passTime(kHour);  // 08:00
        EXPECT_EQ(timesShown(0), 1);
        passTime(2 * kHour);  // 10:00
        if (row.countAtTen) {
            count(0);
            EXPECT_FALSE(noticeOpen(0));
        }
        passTime(11 * kHour + 30'000);  // 21:00:30
        EXPECT_EQ(timesShown(0), row.timesShown);
        // The uncounted row still has its notice up, the counted one has none.
        EXPECT_EQ(noticeOpen(0), !row.countAtTen);
        exitProgram();
    }
    // Both missed while the program was away: one notice.
    newProcess();
    backend.shownNotices.clear();
    // Later than both times, so 08:00 and 21:00 are due together as the program starts.
    clock.set({2006, 8, 18, 22, 0, 0, 0});
    startWith(twice);
    EXPECT_EQ(timesShown(0), 1);
}

TEST_F(RemindersTest, OnTheChosenWeekdaysOnly) {
    // 18 August 2006 was a Friday; the 19th and 20th the weekend.
    startWith(
        replaced(startFile(), "RemindAt=21:00\r\n", "RemindAt=21:00\r\nRemindDays=Sat,Mon\r\n"));
    untilNine();
    EXPECT_EQ(timesShown(0), 0) << "not on a Friday";
    // Whole days from here on keep the clock at 21:00:30, just after the time on each weekday.
    passTime(24 * kHour);
    EXPECT_EQ(timesShown(0), 1) << "Saturday";
    passTime(24 * kHour);
    EXPECT_EQ(timesShown(0), 1) << "not on a Sunday";
    passTime(24 * kHour);
    EXPECT_EQ(timesShown(0), 2) << "Monday";
    // The file says Sat,Mon; the report lists the days in the order of the week.
    EXPECT_NE(request("status-json", "").out.find(R"("remindAt":"21:00","remindDays":"Mon,Sat")"),
              std::string::npos);
}

TEST_F(RemindersTest, TheDaysEndIsTheDayStartTheFileChose) {
    clock.set({2006, 8, 18, 23, 0, 0, 0});
    // With DayStartHour=4 the 18th runs until 04:00 on the 19th. At 23:00 the 01:00 reminder is
    // therefore two hours ahead, not 22 hours overdue.
    startWith(replaced(replaced(startFile(), "RemindAt=21:00", "RemindAt=01:00"), "ClickHistory=1",
                       "ClickHistory=1\r\nDayStartHour=4"));
    EXPECT_EQ(timesShown(0), 0) << "01:00 is the end of the 18th, still to come";
    passTime(2 * kHour + 30'000);  // 01:00:30 on the 19th
    EXPECT_EQ(timesShown(0), 1);
    passTime(2 * kHour + 30 * kMinute);  // 03:30
    EXPECT_TRUE(noticeOpen(0)) << "still the 18th";
    passTime(30 * kMinute);  // 04:00:30
    EXPECT_FALSE(noticeOpen(0)) << "the day ended at four";
}

// Without the withdrawal a notice could stay on screen with no program left to take its Count.
TEST_F(RemindersTest, ExitWithdrawsTheOpenNotice) {
    startWith(startFile());
    untilNine();
    ASSERT_TRUE(noticeOpen(0));
    EXPECT_TRUE(exitProgram());
    EXPECT_FALSE(noticeOpen(0));
}

TEST_F(RemindersTest, ATimeMissedWhileNotRunningShowsOnceThatDayOnly) {
    clock.set({2006, 8, 18, 22, 30, 0, 0});
    startWith(startFile());
    EXPECT_EQ(timesShown(0), 1) << "missed at 21:00, shown as the program comes back";
    passTime(kMinute);
    EXPECT_EQ(timesShown(0), 1);
    exitProgram();

    // The next morning: yesterday's time is not brought up again.
    newProcess();
    backend.shownNotices.clear();
    clock.set({2006, 8, 19, 8, 0, 0, 0});
    // Plain start() keeps the file the last run left. At 08:00 today's 21:00 has not come yet, and
    // the one missed yesterday has lapsed with its day.
    start();
    EXPECT_EQ(timesShown(0), 0);
}

TEST_F(RemindersTest, AClockSetBackOrForwardNeverRepeatsTheDaysNotice) {
    startWith(startFile());
    untilNine();
    ASSERT_EQ(timesShown(0), 1);
    // setWallClock makes the clock jump, unlike passTime, which lets the time between go by. From
    // 20:00 the two hours below cross 21:00 a second time.
    setWallClock({2006, 8, 18, 20, 0, 0, 0});
    passTime(2 * kHour);  // through 21:00 again
    EXPECT_EQ(timesShown(0), 1) << "already spoken today";
    setWallClock({2006, 8, 18, 23, 0, 0, 0});
    EXPECT_EQ(timesShown(0), 1);

    // Forward past the next day's time: that day's notice, once; the old one is gone.
    setWallClock({2006, 8, 19, 21, 30, 0, 0});
    EXPECT_EQ(timesShown(0), 2);
    passTime(kMinute);
    EXPECT_EQ(timesShown(0), 2);
    // One withdrawal in all: the jumps within the 18th took nothing down, and the change of day
    // removed the first notice once.
    EXPECT_EQ(std::count(backend.withdrawnNotices.begin(), backend.withdrawnNotices.end(), 0), 1);
}

TEST_F(RemindersTest, TheTooltipFollowsEveryChange) {
    // An empty count time makes Walk free to be counted, so the first tooltip shows it without a
    // wait.
    startWith(replaced(startFile(), "2006/08/17 20:00:00", ""));
    // Compares the first line alone; the actions follow on the lines below it.
    EXPECT_EQ(backend.trayTooltip.substr(0, backend.trayTooltip.find('\n')), "Plaudexカウンタ");
    EXPECT_NE(backend.trayTooltip.find("Walk 5/100"), std::string::npos) << backend.trayTooltip;
    count(0);
    EXPECT_NE(backend.trayTooltip.find("Walk 7/100"), std::string::npos) << backend.trayTooltip;
    EXPECT_NE(backend.trayTooltip.find("待ち"), std::string::npos) << "held until tomorrow";
    choose(TrayPress::Right, {"pauseItem1"});
    // Read has no Goal in the file, so the default of 1000 shows.
    EXPECT_NE(backend.trayTooltip.find("Read 3/1000（一時無効）"), std::string::npos)
        << backend.trayTooltip;
    // Exit code 3 instead of 0: Walk was counted above and its daily cycle now refuses another
    // count.
    EXPECT_EQ(request("count", "Walk").exitCode, 3);
    const int sets = backend.tooltipSets;
    choose(TrayPress::Left, {""});
    EXPECT_EQ(backend.tooltipSets, sets) << "an unchanged tooltip is not sent again";
}

TEST_F(RemindersTest, TheReminderIsSetInTheFormAndKeptInTheFile) {
    // Takes the key out altogether, so neither action has a reminder at the start.
    startWith(replaced(startFile(), "RemindAt=21:00\r\n", ""));
    setReminder(1, "07:30");
    // The section's existing lines keep their text and order; the new key comes in without
    // disturbing them.
    EXPECT_NE(ini().find("[Read]\r\nPoint=1\r\nNowPoint=3\r\nCycle=0\r\n"), std::string::npos);
    EXPECT_NE(ini().find("RemindAt=07:30"), std::string::npos) << ini();
    EXPECT_NE(request("status-json", "").out.find("\"remindAt\":\"07:30\""), std::string::npos);

    // The form shows it as it is; OK with nothing changed writes nothing new.
    openForm(1);
    EXPECT_TRUE(form.reminderOnRadio->checked());
    EXPECT_EQ(form.reminderTimeEdit->text(), "07:30");
    press(form.cancelButton);

    setReminder(1, "");
    // Switching off leaves the key in place with an empty value instead of removing the line.
    EXPECT_NE(ini().find("RemindAt=\r\n"), std::string::npos) << "switched off";
    EXPECT_EQ(slot(1).remindAt, "");

    // A time that is none is refused, and nothing changes.
    setReminder(1, "24:00");
    EXPECT_EQ(slot(1).remindAt, "");
    ASSERT_FALSE(backend.boxes.empty());
    EXPECT_NE(backend.boxes.back().request.text.find("HH:MM"), std::string::npos);
    // The refusal left the form open, so it is closed here before the next registration.
    press(form.cancelButton);

    // A new registration without a reminder writes no RemindAt at all.
    registerSlot(2, "Sleep", 1, 10);
    const std::string file = ini();
    const auto sleep = file.find("[Sleep]");
    ASSERT_NE(sleep, std::string::npos);
    // Searched from the [Sleep] header on, because Read's section still has its empty RemindAt
    // line.
    EXPECT_EQ(file.find("RemindAt", sleep), std::string::npos) << file;
}

TEST_F(RemindersTest, TheFormEditsSeveralTimesAndTheWeekdays) {
    startWith(startFile());
    // Left alone, a file of one time and no days stays as it is.
    openForm(0);
    // The boxes run from Monday at 0 to Sunday at 6, so 5 and 6 below are the weekend.
    for (FormField* day : form.reminderDayChecks) {
        EXPECT_TRUE(day->checked()) << day->name() << ": every day";
    }
    press(form.okButton);
    EXPECT_NE(ini().find("RemindAt=21:00\r\n"), std::string::npos) << ini();
    // All seven days is also what a missing key means, so OK adds no RemindDays line.
    EXPECT_EQ(ini().find("RemindDays"), std::string::npos) << ini();

    // Times in any order, written in the clock's; the weekend off.
    openForm(0);
    // Given in reverse and with a space; stored sorted and without it.
    form.reminderTimeEdit->setText("21:00, 08:00");
    form.reminderDayChecks[5]->setChecked(false);
    form.reminderDayChecks[6]->setChecked(false);
    press(form.okButton);
    EXPECT_NE(ini().find("RemindAt=08:00,21:00\r\n"), std::string::npos) << ini();
    EXPECT_NE(ini().find("RemindDays=Mon,Tue,Wed,Thu,Fri\r\n"), std::string::npos) << ini();
    openForm(0);
    EXPECT_EQ(form.reminderTimeEdit->text(), "08:00,21:00");
    EXPECT_FALSE(form.reminderDayChecks[6]->checked());
    EXPECT_TRUE(form.reminderDayChecks[0]->checked());

    // No day at all is no reminder anyone meant: refused, and nothing changes.
    for (FormField* day : form.reminderDayChecks) {
        day->setChecked(false);
    }
    // Taken after the earlier edits were saved, so comparing the whole text proves that the
    // refused OK wrote nothing.
    const std::string before = ini();
    press(form.okButton);
    ASSERT_FALSE(backend.boxes.empty());
    EXPECT_NE(backend.boxes.back().request.text.find("曜日"), std::string::npos);
    EXPECT_EQ(ini(), before);
    EXPECT_TRUE(backend.formShowing);

    // Every day again: the key goes empty.
    for (FormField* day : form.reminderDayChecks) {
        // Works on the form that the refusal left open, without opening it again.
        day->setChecked(true);
    }
    press(form.okButton);
    // This time the key exists already, so it is emptied and not removed. An empty list stands for
    // every day.
    EXPECT_NE(ini().find("RemindDays=\r\n"), std::string::npos) << ini();

    // A list with a bad time is refused as one time is.
    openForm(0);
    form.reminderTimeEdit->setText("08:00,24:00");
    press(form.okButton);
    EXPECT_NE(backend.boxes.back().request.text.find("HH:MM"), std::string::npos);
    // The good 08:00 is not taken on its own: one bad entry refuses the whole list and the old one
    // stays.
    EXPECT_EQ(slot(0).remindAt, "08:00,21:00");
    press(form.cancelButton);
}

TEST_F(RemindersTest, TheWeekdaysSpeakTheProgramsLanguage) {
    // Set before the start, so the program comes up in English.
    speak(Language::English);
    startWith(startFile());
    openForm(0);
    EXPECT_EQ(form.reminderDayChecks[0]->caption(), "Mon");
    EXPECT_EQ(form.reminderDayChecks[6]->caption(), "Sun");
    // The & marks the letter that follows it as the access key, here the t.
    EXPECT_EQ(form.reminderOnRadio->caption(), "Remind me a&t");
    press(form.cancelButton);
}

TEST_F(RemindersTest, BadDaysStayByteForByteAndMeanNoReminder) {
    // Capturing starts before the program does, since the warning may come as soon as the file is
    // read.
    testing::internal::CaptureStderr();
    startWith(
        replaced(startFile(), "RemindAt=21:00\r\n", "RemindAt=21:00\r\nRemindDays=Caturday\r\n"));
    untilNine();
    // Days that cannot be read silence the reminder; they are not taken as every day, although its
    // time is valid.
    EXPECT_EQ(timesShown(0), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("[Walk] RemindDays=\"Caturday\""), std::string::npos) << said;
    openForm(0);
    EXPECT_TRUE(form.reminderOffRadio->checked());
    // A change elsewhere in the form makes OK save the action, which shows that the unreadable
    // days survive a save.
    form.goalSpin->setPosition(200);
    press(form.okButton);
    EXPECT_NE(ini().find("RemindDays=Caturday\r\n"), std::string::npos) << ini();
    // Switched on in the form, the days are the form's.
    setReminder(0, "21:00");
    EXPECT_NE(ini().find("RemindDays=\r\n"), std::string::npos) << ini();
}

TEST_F(RemindersTest, ABadValueStaysByteForByteUntilThePersonChangesIt) {
    startWith(replaced(startFile(), "RemindAt=21:00", "RemindAt=half past"));
    // The slot keeps the text as it was read, while the status report gives null because it is no
    // usable time.
    EXPECT_EQ(slot(0).remindAt, "half past");
    EXPECT_NE(request("status-json", "").out.find("\"remindAt\":null"), std::string::npos);
    // The form shows it switched off; other fields changed, the value stays.
    openForm(0);
    // Since the form shows "off" for a value it cannot read, an untouched "off" must not be saved
    // as an empty RemindAt.
    EXPECT_TRUE(form.reminderOffRadio->checked());
    form.goalSpin->setPosition(200);
    press(form.okButton);
    EXPECT_NE(ini().find("Goal=200"), std::string::npos);
    EXPECT_NE(ini().find("RemindAt=half past\r\n"), std::string::npos) << ini();
    setReminder(0, "06:45");
    EXPECT_NE(ini().find("RemindAt=06:45\r\n"), std::string::npos) << ini();
}

TEST_F(RemindersTest, AFirstRunSaysOnceWhereToBeginAndTheCountMenuOffersTheForm) {
    start();  // no INI yet
    ASSERT_EQ(backend.shownNotices.size(), 1u);
    const Notice welcome = backend.shownNotices.front();
    // The welcome belongs to no action, so it has no Count to offer.
    EXPECT_FALSE(welcome.offerCount);
    EXPECT_NE(welcome.body.find("アクションを登録…"), std::string::npos);
    EXPECT_NE(backend.trayTooltip.find("アクションを登録…"), std::string::npos);

    choose(TrayPress::Left, {"registerFirstItem"});
    EXPECT_TRUE(backend.formShowing);
    // With nothing registered, the menu entry leads to the first slot.
    EXPECT_EQ(editedSlot(), 0);
    form.nameEdit->setText("Walk");
    press(form.okButton);
    // The menu has to be opened again, as lastMenu() would otherwise still describe the one from
    // before the registration.
    choose(TrayPress::Left, {""});
    const MenuView menu = lastMenu();
    const MenuItemView* item = menu.find("registerFirstItem");
    ASSERT_NE(item, nullptr);
    // The entry remains in the menu but is hidden, hence the check that it exists first.
    EXPECT_FALSE(item->visible) << "gone once an action is registered";
    EXPECT_EQ(backend.trayTooltip.find("アクションを登録…"), std::string::npos);

    restart();
    // The list was not cleared, so a size of 1 means that the second start added nothing.
    EXPECT_EQ(backend.shownNotices.size(), 1u) << "never again";
}

TEST_F(RemindersTest, TheFirstRunNoticeSpeaksEnglishInEnglish) {
    speak(Language::English);
    start();
    ASSERT_EQ(backend.shownNotices.size(), 1u);
    EXPECT_NE(backend.shownNotices.front().body.find("Register an action…"), std::string::npos)
        << backend.shownNotices.front().body;
}

TEST_F(RemindersTest, ABadValueIsSaidOnceOnStandardErrorNotAtEveryLook) {
    // A value of this run's own: the warning is said once per process.
    static int runs = 0;
    // The first run gives "9:31", whose hour lacks its leading zero. Repeating the test in one
    // process gives "9:32" and so on, which keeps the once-per-process warning from being used up.
    const std::string bad = "9:3" + std::to_string(++runs);
    testing::internal::CaptureStderr();
    startWith(replaced(startFile(), "RemindAt=21:00", "RemindAt=" + bad));
    // The file changes outside, and the program reads it again.
    writeBytes(iniPath(), replaced(ini(), "NowPoint=5", "NowPoint=6"));
    choose(TrayPress::Left, {""});
    // Proves that the file really was read a second time; without that, a single warning would say
    // nothing.
    EXPECT_EQ(slot(0).nowPoint, 6);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string line = "[Walk] RemindAt=\"" + bad + "\" is not a time of day";
    const auto first = said.find(line);
    ASSERT_NE(first, std::string::npos) << said;
    // The search goes on just behind the first hit, so a second warning with the same text would
    // be found.
    EXPECT_EQ(said.find(line, first + 1), std::string::npos) << said;
}

TEST_F(RemindersTest, ARestartTheSameDayDoesNotSayAgainWhatTheLastRunSaid) {
    // exitAt is when the first run ends, before or after the reminder's time. saysAgain is what
    // the second run, started at 22:00, is expected to do.
    struct Row {
        const char* what;
        LocalTime exitAt;
        bool saysAgain;
    };
    const Row rows[] = {
        {"the last run was up at 21:00", {2006, 8, 18, 21, 30, 0, 0}, false},
        {"the last run ended before 21:00", {2006, 8, 18, 20, 30, 0, 0}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        newProcess();
        backend.shownNotices.clear();
        clock.set({2006, 8, 18, 20, 0, 0, 0});
        startWith(startFile());
        if (!row.saysAgain) {
            // From 20:00 to 21:01, so the first run speaks. The other row skips this and ends at
            // 20:30 without having spoken.
            passTime(61 * kMinute);
            ASSERT_EQ(timesShown(0), 1);
        }
        clock.set(row.exitAt);
        exitProgram();
        // Cleared between the runs, so the last check counts what the second run shows.
        backend.shownNotices.clear();
        clock.set({2006, 8, 18, 22, 0, 0, 0});
        newProcess();
        // start() and not startWith(): writing the file anew could wipe out what the first run
        // left in it.
        start();
        EXPECT_EQ(timesShown(0), row.saysAgain ? 1 : 0);
        exitProgram();
    }
}
