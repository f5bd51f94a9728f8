#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "behaviour/program_fixture.h"

namespace {

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;

// Walk: daily (calendar), counted the day before, reminded at 21:00. Read: no cycle, no
// reminder. The clock stands at 2006/08/18 09:05:03.
std::string startFile(const std::string& walkExtra = "") {
    return "[plaudex]\r\nPlaudex00=Walk\r\nPlaudex01=Read\r\nClickHistory=1\r\n"
           "[Walk]\r\nPoint=2\r\nGoal=100\r\nNowPoint=5\r\nCycle=24\r\nCyclePattern=1\r\n"
           "LastPointUpDateTime=2006/08/17 20:00:00\r\nRemindAt=21:00\r\n" +
           walkExtra + "[Read]\r\nPoint=1\r\nNowPoint=3\r\nCycle=0\r\n";
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

class RemindersTest : public ProgramTest {
protected:
    void startWith(const std::string& ini) {
        writeBytes(iniPath(), ini);
        start();
    }
    // How many times notice `id` was shown, and whether it is on screen now.
    int timesShown(int id) const {
        return static_cast<int>(std::count_if(backend.shownNotices.begin(),
                                              backend.shownNotices.end(),
                                              [id](const Notice& n) { return n.id == id; }));
    }
    bool open(int id) const {
        return std::any_of(backend.openNotices.begin(), backend.openNotices.end(),
                           [id](const Notice& n) { return n.id == id; });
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
    untilNine();
    ASSERT_EQ(timesShown(0), 1);
    const Notice& notice = backend.shownNotices.back();
    EXPECT_EQ(notice.title, "Walk");
    EXPECT_NE(notice.body.find("5/100"), std::string::npos) << notice.body;
    EXPECT_TRUE(notice.offerCount);
    passTime(30 * kMinute);
    EXPECT_EQ(timesShown(0), 1) << "once a day";
    EXPECT_TRUE(open(0));
    passTime(2 * kHour + 30 * kMinute);  // past midnight
    EXPECT_FALSE(open(0)) << "yesterday's notice stays no longer";
    EXPECT_EQ(timesShown(0), 1);
    passTime(21 * kHour);  // the next evening
    EXPECT_EQ(timesShown(0), 2);
    EXPECT_TRUE(backend.problems.empty());
}

// Whether it speaks at 21:00, by what happened to Walk before.
TEST_F(RemindersTest, SpeaksOnlyWhenStillOpenToday) {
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
        backend.shownNotices.clear();
        startWith(row.file);
        if (row.pause) {
            choose(TrayPress::Right, {"pauseItem0"});
        }
        untilNine();
        EXPECT_EQ(timesShown(0), row.speaks ? 1 : 0);
        exitProgram();
        clock.set({2006, 8, 18, 9, 5, 3, 0});
    }
}

TEST_F(RemindersTest, HeldByAnElapsedCycleItSpeaksOnceTheCycleOpens) {
    // Counted yesterday at 22:00, a full day must pass: open again at 22:00 today.
    startWith(replaced(replaced(startFile(), "CyclePattern=1", "CyclePattern=0"),
                       "2006/08/17 20:00:00", "2006/08/17 22:00:00"));
    untilNine();
    EXPECT_EQ(timesShown(0), 0);
    passTime(kHour);
    EXPECT_EQ(timesShown(0), 1);
}

TEST_F(RemindersTest, ACountFromAnyDoorWithdrawsTheOpenNotice) {
    const std::vector<std::string> doors = {"menu", "request", "notice", "outside edit"};
    for (const std::string& door : doors) {
        SCOPED_TRACE(door);
        newProcess();
        writeBytes(logPath(), "");
        startWith(startFile());
        untilNine();
        ASSERT_TRUE(open(0));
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
            choose(TrayPress::Left, {""});
        }
        EXPECT_FALSE(open(0));
        EXPECT_EQ(slot(0).nowPoint, 7);
        if (door != "outside edit") {
            EXPECT_NE(ini().find("NowPoint=7"), std::string::npos);
            EXPECT_NE(log().find("Walk"), std::string::npos) << "a history line, as the item";
        }
        passTime(kHour);
        EXPECT_EQ(timesShown(0), 1) << "counted today: quiet until tomorrow";
        exitProgram();
        backend.shownNotices.clear();
        backend.openNotices.clear();
        clock.set({2006, 8, 18, 9, 5, 3, 0});
    }
    EXPECT_TRUE(backend.problems.empty());
}

TEST_F(RemindersTest, TheNoticesCountAsksTheGoalQuestionAtTheGoal) {
    startWith(replaced(startFile(), "NowPoint=5", "NowPoint=98"));
    untilNine();
    backend.boxAnswers.push_back(BoxAnswer::Cancel);
    backend.chooseNoticeCount(0);
    EXPECT_EQ(slot(0).nowPoint, 100);
    ASSERT_FALSE(backend.boxes.empty());
    EXPECT_EQ(backend.boxes.back().request.buttons, BoxButtons::YesNoCancel);
}

TEST_F(RemindersTest, AClickOnTheNoticeOpensTheCountMenu) {
    startWith(startFile());
    untilNine();
    const std::size_t menusBefore = backend.menus.size();
    backend.menuChoices.push_back("");
    backend.clickNotice(0);
    ASSERT_EQ(backend.menus.size(), menusBefore + 1);
    EXPECT_EQ(backend.menus.back().menu, "countMenu");
    EXPECT_EQ(slot(0).nowPoint, 5) << "a click alone counts nothing";
}

TEST_F(RemindersTest, ExitWithdrawsTheOpenNotice) {
    startWith(startFile());
    untilNine();
    ASSERT_TRUE(open(0));
    EXPECT_TRUE(exitProgram());
    EXPECT_FALSE(open(0));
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
    start();
    EXPECT_EQ(timesShown(0), 0);
}

TEST_F(RemindersTest, AClockSetBackOrForwardNeverRepeatsTheDaysNotice) {
    startWith(startFile());
    untilNine();
    ASSERT_EQ(timesShown(0), 1);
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
    EXPECT_EQ(std::count(backend.withdrawnNotices.begin(), backend.withdrawnNotices.end(), 0), 1);
}

TEST_F(RemindersTest, TheTooltipFollowsEveryChange) {
    startWith(replaced(startFile(), "2006/08/17 20:00:00", ""));
    EXPECT_EQ(backend.trayTooltip.substr(0, backend.trayTooltip.find('\n')), "Plaudexカウンタ");
    EXPECT_NE(backend.trayTooltip.find("Walk 5/100"), std::string::npos) << backend.trayTooltip;
    count(0);
    EXPECT_NE(backend.trayTooltip.find("Walk 7/100"), std::string::npos) << backend.trayTooltip;
    EXPECT_NE(backend.trayTooltip.find("待ち"), std::string::npos) << "held until tomorrow";
    choose(TrayPress::Right, {"pauseItem1"});
    EXPECT_NE(backend.trayTooltip.find("Read 3/1000（一時無効）"), std::string::npos)
        << backend.trayTooltip;
    EXPECT_EQ(request("count", "Walk").exitCode, 3);
    const int sets = backend.tooltipSets;
    choose(TrayPress::Left, {""});
    EXPECT_EQ(backend.tooltipSets, sets) << "an unchanged tooltip is not sent again";
}

TEST_F(RemindersTest, TheReminderIsSetInTheFormAndKeptInTheFile) {
    startWith(replaced(startFile(), "RemindAt=21:00\r\n", ""));
    setReminder(1, "07:30");
    EXPECT_NE(ini().find("[Read]\r\nPoint=1\r\nNowPoint=3\r\nCycle=0\r\n"), std::string::npos);
    EXPECT_NE(ini().find("RemindAt=07:30"), std::string::npos) << ini();
    EXPECT_NE(request("status-json", "").out.find("\"remindAt\":\"07:30\""), std::string::npos);

    // The form shows it as it is; OK with nothing changed writes nothing new.
    openForm(1);
    EXPECT_TRUE(form.reminderOnRadio->checked());
    EXPECT_EQ(form.reminderTimeEdit->text(), "07:30");
    press(form.cancelButton);

    setReminder(1, "");
    EXPECT_NE(ini().find("RemindAt=\r\n"), std::string::npos) << "switched off";
    EXPECT_EQ(slot(1).remindAt, "");

    // A time that is none is refused, and nothing changes.
    setReminder(1, "24:00");
    EXPECT_EQ(slot(1).remindAt, "");
    ASSERT_FALSE(backend.boxes.empty());
    EXPECT_NE(backend.boxes.back().request.text.find("HH:MM"), std::string::npos);
    press(form.cancelButton);

    // A new registration without a reminder writes no RemindAt at all.
    registerSlot(2, "Sleep", 1, 10);
    const std::string file = ini();
    const auto sleep = file.find("[Sleep]");
    ASSERT_NE(sleep, std::string::npos);
    EXPECT_EQ(file.find("RemindAt", sleep), std::string::npos) << file;
}

TEST_F(RemindersTest, ABadValueStaysByteForByteUntilThePersonChangesIt) {
    startWith(replaced(startFile(), "RemindAt=21:00", "RemindAt=half past"));
    EXPECT_EQ(slot(0).remindAt, "half past");
    EXPECT_NE(request("status-json", "").out.find("\"remindAt\":null"), std::string::npos);
    // The form shows it switched off; other fields changed, the value stays.
    openForm(0);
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
    EXPECT_FALSE(welcome.offerCount);
    EXPECT_NE(welcome.body.find("アクションを登録…"), std::string::npos);
    EXPECT_NE(backend.trayTooltip.find("アクションを登録…"), std::string::npos);

    choose(TrayPress::Left, {"registerFirstItem"});
    EXPECT_TRUE(backend.formShowing);
    EXPECT_EQ(editedSlot(), 0);
    form.nameEdit->setText("Walk");
    press(form.okButton);
    choose(TrayPress::Left, {""});
    const MenuView menu = lastMenu();
    const MenuItemView* item = menu.find("registerFirstItem");
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->visible) << "gone once an action is registered";
    EXPECT_EQ(backend.trayTooltip.find("アクションを登録…"), std::string::npos);

    restart();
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
    const std::string bad = "9:3" + std::to_string(++runs);
    testing::internal::CaptureStderr();
    startWith(replaced(startFile(), "RemindAt=21:00", "RemindAt=" + bad));
    // The file changes outside, and the program reads it again.
    writeBytes(iniPath(), replaced(ini(), "NowPoint=5", "NowPoint=6"));
    choose(TrayPress::Left, {""});
    EXPECT_EQ(slot(0).nowPoint, 6);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string line = "[Walk] RemindAt=\"" + bad + "\" is not a time of day";
    const auto first = said.find(line);
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find(line, first + 1), std::string::npos) << said;
}

TEST_F(RemindersTest, ARestartTheSameDayDoesNotSayAgainWhatTheLastRunSaid) {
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
            passTime(61 * kMinute);
            ASSERT_EQ(timesShown(0), 1);
        }
        clock.set(row.exitAt);
        exitProgram();
        backend.shownNotices.clear();
        clock.set({2006, 8, 18, 22, 0, 0, 0});
        newProcess();
        start();
        EXPECT_EQ(timesShown(0), row.saysAgain ? 1 : 0);
        exitProgram();
    }
}
