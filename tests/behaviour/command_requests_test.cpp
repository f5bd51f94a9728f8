#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <stdlib.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "behaviour/program_fixture.h"

namespace {

const std::string Stamp = "2006/08/18 09:05:03";

// Slot 0 "Run": 5 points a count toward 10, no cycle. Slot 1 "朝 の 散歩": daily,
// counted today already unless the case says otherwise.
std::string iniWith(int runPoints, const std::string& walkStamp) {
    return sjis(
        "[plaudex]\r\nPlaudex00=Run\r\nPlaudex01=朝 の 散歩\r\nClickHistory=1\r\n"
        "[Run]\r\nPoint=5\r\nGoal=10\r\nCycle=0\r\nGoalMessage=Well done\r\nNowPoint=" +
        std::to_string(runPoints) +
        "\r\n[朝 の 散歩]\r\nPoint=1\r\nGoal=100\r\nCycle=24\r\nCyclePattern=1\r\n"
        "NowPoint=3\r\nLastPointUpDateTime=" +
        walkStamp + "\r\n");
}

struct Case {
    const char* what;
    int runPoints;
    std::string walkStamp;
    std::string verb;  // count, undo or status
    std::string target;
    int exitCode;
    // What the INI then holds (a line), and the log; empty: the INI is as before and
    // there is no log.
    std::string iniLine;
    std::string log;
    std::string out;
    // What stderr says besides; empty: nothing on success, a reason otherwise.
    std::string err = "";
};

// A stamp of a last count that a hand edit made unreadable.
const std::string BadStamp = "2006/08/18 9時";
const std::string BadStampNote =
    "plaudex: slot 1: '" + BadStamp + "' は正しい日付と時刻ではありません\n";

const Case Cases[] = {
    {"count", 0, "", "count", "0", 0, "NowPoint=5", Stamp + " 00000 => 00005 「Run」\r\n",
     "Run: 0 => 5 / 10\n"},
    {"count by name", 0, "", "count", "朝 の 散歩", 0, "NowPoint=4",
     Stamp + " 00003 => 00004 「朝 の 散歩」\r\n", "朝 の 散歩: 3 => 4 / 100\n"},
    {"count to the goal", 5, "", "count", "Run", 0, "NowPoint=10",
     Stamp + " 00005 => 00010 「Run」Well done\r\n", "Run: 5 => 10 / 10\nWell done\n"},
    {"held by the cycle", 0, "2006/08/18 08:00:00", "count", "1", 3, "", "", ""},
    {"undo", 5, "", "undo", "0", 0, "NowPoint=0", Stamp + " 00005 => 00000 「Run」\r\n",
     "Run: 5 => 0 / 10\n"},
    {"undo inside the cycle", 0, "2006/08/18 08:00:00", "undo", "1", 0, "LastPointUpDateTime=",
     Stamp + " 00003 => 00002 「朝 の 散歩」\r\n", "朝 の 散歩: 3 => 2 / 100\n"},
    {"nothing to undo", 0, "", "undo", "0", 3, "", "", ""},
    {"unknown name", 0, "", "count", "run", 2, "", "", ""},
    {"free slot", 0, "", "undo", "7", 2, "", "", ""},
    // An unreadable stamp counts as none, as in the menu, and is said once.
    {"count past a stamp nobody can read", 0, BadStamp, "count", "1", 0, "NowPoint=4",
     Stamp + " 00003 => 00004 「朝 の 散歩」\r\n", "朝 の 散歩: 3 => 4 / 100\n", BadStampNote},
    {"status with a stamp nobody can read", 0, BadStamp, "status", "", 0, "", "",
     "0 Run: 0 / 10 カウントできます\n1 朝 の 散歩: 3 / 100 カウントできます\n", BadStampNote},
};

}  // namespace

class CommandRequestsTest : public ProgramTest {
protected:
    CommandRequestsTest() {
        // A lock folder of the test's own: no real running copy may answer.
#ifndef _WIN32
        setenv("XDG_RUNTIME_DIR", m_dir.path().c_str(), 1);
#endif
    }
    ~CommandRequestsTest() override {
#ifndef _WIN32
        unsetenv("XDG_RUNTIME_DIR");
#endif
    }

    // Hands `request` to the running copy as its channel does, and lets the loop run
    // until it is answered.
    Reply ask(const Case& c) {
        return request(c.verb, c.target);
    }
    static void expectErr(const Case& c, const std::string& err) {
        if (c.err.empty()) {
            EXPECT_EQ(err.empty(), c.exitCode == 0) << err;
        } else {
            EXPECT_EQ(err, c.err);
        }
    }

    void expectFiles(const Case& c, const std::string& iniBefore, const std::string& logBefore) {
        if (c.iniLine.empty()) {
            EXPECT_EQ(ini(), iniBefore);
        } else {
            EXPECT_NE(ini().find(sjis(c.iniLine) + "\r\n"), std::string::npos) << ini();
        }
        EXPECT_EQ(log(), logBefore + sjis(c.log));
    }
};

TEST_F(CommandRequestsTest, TheRunningCopyRunsEachCommandAsItsMenuWould) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.what);
        writeBytes(iniPath(), iniWith(c.runPoints, c.walkStamp));
        start();
        const std::string before = ini();
        const std::string logBefore = fileExists(logPath()) ? log() : "";
        if (c.out.find("Well done") != std::string::npos) {
            backend.boxAnswers.push_back(BoxAnswer::Cancel);
        }
        const Reply reply = ask(c);
        EXPECT_EQ(reply.exitCode, c.exitCode) << reply.err;
        EXPECT_EQ(reply.out, c.out);
        expectErr(c, reply.err);
        expectFiles(c, before, logBefore);
        // The goal question is the running copy's, as after a menu count.
        EXPECT_EQ(backend.boxes.size(), c.out.find("Well done") != std::string::npos ? 1u : 0u);
        EXPECT_TRUE(backend.menus.empty()) << "a request opens no menu";
        // The next case is a new run on new files.
        ASSERT_TRUE(exitProgram());
        newProcess();
        backend.boxes.clear();
        backend.menus.clear();
    }
}

TEST_F(CommandRequestsTest, WithNoCopyRunningTheCommandsWorkOnTheFiles) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.what);
        writeBytes(iniPath(), iniWith(c.runPoints, c.walkStamp));
        const std::string before = ini();
        const std::string logBefore = fileExists(logPath()) ? log() : "";
        const Reply reply = offline(c.verb, c.target);
        EXPECT_EQ(reply.exitCode, c.exitCode) << reply.err;
        EXPECT_EQ(reply.out, c.out);
        expectErr(c, reply.err);
        expectFiles(c, before, logBefore);
        // Nothing shows and nothing asks: a goal reached here resets nothing.
        EXPECT_TRUE(backend.boxes.empty());
    }
}

TEST_F(CommandRequestsTest, APausedActionIsNotCountedAndNothingChanges) {
    writeBytes(iniPath(), iniWith(0, ""));
    start();
    choose(TrayPress::Right, {"pauseItem0"});
    const std::string before = ini();
    for (const char* verb : {"count", "undo"}) {
        const Reply reply = request(verb, "Run");
        EXPECT_EQ(reply.exitCode, 3);
        EXPECT_EQ(reply.err, "plaudex: 「Run」は一時無効です\n");
    }
    EXPECT_EQ(ini(), before);
    const Reply status = request("status-json", "");
    EXPECT_NE(
        status.out.find(R"("slot":0,"name":"Run","point":5,"goal":10,"nowPoint":0,)"
                        R"("equal":true,"cycle":0,"cyclePattern":true,)"
                        R"("lastPointUpDateTime":null,"paused":true,"canCount":false,)"
                        R"("canUndo":false,"heldUntil":null,"goalReached":false,"remindAt":null,)"
                        R"("remindDays":null})"),
        std::string::npos)
        << status.out;
}

TEST_F(CommandRequestsTest, AStatusAnswersAtOnceAndLeavesWhatTheUserHasOpen) {
    // Asked while the count menu, the goal question and the registration form show:
    // each time the answer comes inside, nothing is closed, and the user's own choice
    // still happens afterwards.
    writeBytes(iniPath(), iniWith(5, ""));
    start();
    std::optional<Reply> reply;
    const auto askStatus = [&](const char* verb) {
        reply.reset();
        sendRequest(verb, "", reply);
        ASSERT_TRUE(reply) << verb << " waited";
        EXPECT_EQ(reply->exitCode, 0) << reply->err;
    };

    backend.whileMenuOpen = [&] { askStatus("status"); };
    backend.whileBox = [&] { askStatus("status-json"); };
    backend.boxAnswers.push_back(BoxAnswer::Cancel);
    count(0);  // 5 => 10: the goal question
    EXPECT_EQ(backend.popupCloses, 0);
    EXPECT_EQ(backend.modalCancels, 0);
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(backend.boxes[0].answer, BoxAnswer::Cancel) << "the box answered as the user did";
    // Inside the goal question the count is done already.
    EXPECT_NE(reply->out.find(R"("name":"Run","point":5,"goal":10,"nowPoint":10,)"),
              std::string::npos)
        << reply->out;
    EXPECT_EQ(log(), sjis(Stamp + " 00005 => 00010 「Run」Well done\r\n"));

    openForm(1);
    ASSERT_TRUE(backend.formShowing);
    askStatus("status");
    EXPECT_NE(reply->out.find("0 Run: 10 / 10"), std::string::npos) << reply->out;
    EXPECT_TRUE(backend.formShowing);
    EXPECT_TRUE(backend.later.empty()) << "nothing left waiting";
}

TEST_F(CommandRequestsTest, ACountWaitsForAnOpenMenuWhichStaysTheUsers) {
    writeBytes(iniPath(), iniWith(0, ""));
    start();
    std::optional<Reply> reply;
    backend.whileMenuOpen = [&] {
        sendRequest("count", "1", reply);
        // A second of the loop with the menu open: the request keeps waiting.
        waitOnTheLoop(1000);
        EXPECT_FALSE(reply) << "ran inside the menu's press";
    };
    // The digit the user was about to press counts; the request runs after it.
    count(0);
    EXPECT_EQ(backend.popupCloses, 0);
    EXPECT_EQ(backend.runLater(), 1);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->exitCode, 0) << reply->err;
    EXPECT_EQ(reply->out, "朝 の 散歩: 3 => 4 / 100\n");
    EXPECT_EQ(log(), sjis(Stamp + " 00000 => 00005 「Run」\r\n" + Stamp +
                          " 00003 => 00004 「朝 の 散歩」\r\n"));
    // The next menu shows both counts.
    choose(TrayPress::Left, {""});
    EXPECT_EQ(lastMenu().find("countItem1")->caption, "&1: 朝 の 散歩　1点");
    EXPECT_FALSE(lastMenu().find("countItem1")->enabled) << "held by its daily cycle now";

    // A menu kept open past the five seconds: the request is told "busy", the menu
    // stays and the user's choice still counts.
    reply.reset();
    backend.whileMenuOpen = [&] {
        sendRequest("count", "0", reply);
        waitOnTheLoop(4999);
        EXPECT_FALSE(reply);
        waitOnTheLoop(1);
    };
    backend.boxAnswers.push_back(BoxAnswer::Cancel);  // the user's count reaches the goal
    count(0);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->exitCode, 1);
    EXPECT_EQ(reply->err, "plaudex: busy\n");
    EXPECT_EQ(backend.popupCloses, 0);
    EXPECT_NE(ini().find("NowPoint=10\r\n"), std::string::npos) << "one count, the user's";
}

TEST_F(CommandRequestsTest, WhileTheFormShowsARequestWaitsThenIsBusyAndChangesNothing) {
    writeBytes(iniPath(), iniWith(0, ""));
    start();
    openForm(1);
    ASSERT_TRUE(backend.formShowing);
    const std::string before = ini();
    std::optional<Reply> reply;
    sendRequest("count", "0", reply);
    // One timer waits: the request's deadline, five seconds on.
    ASSERT_EQ(backend.later.size(), 1u);
    EXPECT_EQ(backend.later.front().delay, 5000);
    waitOnTheLoop(4999);
    EXPECT_FALSE(reply);
    waitOnTheLoop(1);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->exitCode, 1);
    EXPECT_EQ(reply->err, "plaudex: busy\n");
    EXPECT_EQ(ini(), before);
    EXPECT_FALSE(fileExists(logPath()));
    // Once the form is closed the next request runs at once.
    press(form.cancelButton);
    reply.reset();
    EXPECT_EQ(request("count", "0").exitCode, 0);
}

TEST_F(CommandRequestsTest, ACountThatCannotBeSavedFailsAndIsNotKeptForLater) {
    writeBytes(iniPath(), iniWith(0, ""));
    start();
    // A folder where the INI file should be: it can be neither read nor written.
    std::filesystem::rename(iniPath(), iniPath() + ".away");
    std::filesystem::create_directory(iniPath());
    const Reply reply = request("count", "0");
    EXPECT_EQ(reply.exitCode, 1);
    EXPECT_NE(reply.err.find(iniPath()), std::string::npos) << reply.err;
    EXPECT_TRUE(backend.boxes.empty()) << "the caller is told, not the desktop";
    std::filesystem::remove(iniPath());
    std::filesystem::rename(iniPath() + ".away", iniPath());
    // The caller was told it failed, so the exit must not save it after all.
    ASSERT_TRUE(exitProgram());
    EXPECT_NE(ini().find("NowPoint=0\r\n"), std::string::npos) << ini();
    EXPECT_EQ(ini().find("AllClickCounter=1\r\n"), std::string::npos) << ini();
    EXPECT_FALSE(fileExists(logPath()));
}

TEST_F(CommandRequestsTest, ARequestDuringTheStartUpWaitsForTheForm) {
    writeBytes(iniPath(), iniWith(0, ""));
    std::optional<Reply> reply;
    sendRequestBeforeStart("count", "0", reply);
    EXPECT_FALSE(reply);
    start();
    EXPECT_EQ(backend.runLater(), 1);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->exitCode, 0) << reply->err;
    EXPECT_EQ(reply->out, "Run: 0 => 5 / 10\n");
}

TEST_F(CommandRequestsTest, AStampNobodyCanReadIsNoneInTheJsonToo) {
    writeBytes(iniPath(), iniWith(0, BadStamp));
    start();
    const Reply status = request("status-json", "");
    EXPECT_EQ(status.exitCode, 0);
    EXPECT_EQ(status.err, BadStampNote);
    EXPECT_NE(status.out.find(R"("lastPointUpDateTime":null,"paused":false,"canCount":true,)"
                              R"("canUndo":false,"heldUntil":null)"),
              std::string::npos)
        << status.out;
}

// The INI file is gone for a moment (a sync tool re-creating it) while the log shows the
// folder in use: no command writes a file of defaults over its absence, through either
// door, and each says why it did nothing.
TEST_F(CommandRequestsTest, WithTheIniGoneBesideAUsedLogNoCommandWritesAnything) {
    // A first run (no log either) is no such case, but a command that changes nothing
    // writes nothing there too.
    EXPECT_EQ(offline("count", "0").exitCode, 2);
    EXPECT_FALSE(fileExists(iniPath()));

    writeBytes(logPath(), sjis(Stamp + " 00000 => 00005 「Run」\r\n"));
    const std::string logBefore = log();
    const auto expectRefused = [&](const Reply& reply) {
        EXPECT_EQ(reply.exitCode, 1);
        EXPECT_NE(reply.err.find(iniPath()), std::string::npos) << reply.err;
        EXPECT_NE(reply.err.find("何もせずに終了しました"), std::string::npos) << reply.err;
        EXPECT_FALSE(fileExists(iniPath()));
    };
    for (const char* verb : {"count", "undo", "status"}) {
        SCOPED_TRACE(verb);
        expectRefused(offline(verb, std::string(verb) == "status" ? "" : "9"));
    }
    // The running copy started so holds its writes; a request does not lift that.
    backend.boxAnswers.push_back(BoxAnswer::Ok);
    start();
    for (const char* verb : {"count", "status"}) {
        SCOPED_TRACE(verb);
        expectRefused(request(verb, "9"));
    }
    ASSERT_TRUE(exitProgram());
    EXPECT_FALSE(fileExists(iniPath())) << "written at the exit after all";
    EXPECT_EQ(log(), logBefore);
    // With the file back, the running copy takes requests again.
    newProcess();
    backend.boxAnswers.push_back(BoxAnswer::Ok);
    start();
    writeBytes(iniPath(), iniWith(0, ""));
    EXPECT_EQ(request("count", "0").exitCode, 0);
}

// A request says how long its caller waits; one whose caller gave up (its time ran out,
// it hung up) is dropped before anything changes, before its turn or while a box kept it
// waiting.
TEST_F(CommandRequestsTest, ARequestWhoseCallerGaveUpChangesNothing) {
    writeBytes(iniPath(), iniWith(0, ""));
    start();
    const std::string before = ini();
    bool waiting = false;
    const auto callerWaiting = [&] { return waiting; };
    const Reply reply = request("count", "0", callerWaiting);
    EXPECT_EQ(reply.exitCode, 1);
    EXPECT_EQ(reply.err, "plaudex: the caller stopped waiting; nothing was done\n");

    waiting = true;
    openForm(1);
    std::optional<Reply> late;
    sendRequest("count", "0", late, callerWaiting);
    waitOnTheLoop(1000);
    EXPECT_FALSE(late);
    waiting = false;
    waitOnTheLoop(4000);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->exitCode, 1);
    EXPECT_EQ(late->err, "plaudex: the caller stopped waiting; nothing was done\n");
    EXPECT_TRUE(backend.later.empty()) << "still looking for a caller that left";
    press(form.cancelButton);
    EXPECT_EQ(ini(), before);
    EXPECT_FALSE(fileExists(logPath()));
}

// Saved but not logged is not "failed": a script that tried again would count twice.
TEST_F(CommandRequestsTest, ACountSavedButNotLoggedMayHaveBeenDone) {
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "running copy" : "on the files");
        writeBytes(iniPath(), iniWith(0, ""));
        // A folder where the log belongs: the line cannot be appended.
        std::filesystem::create_directory(logPath());
        Reply reply;
        if (running) {
            start();
            reply = request("count", "0");
            ASSERT_TRUE(exitProgram());
            newProcess();
        } else {
            reply = offline("count", "0");
        }
        EXPECT_EQ(reply.exitCode, 4);
        EXPECT_NE(reply.err.find("「Run」の変更は保存しましたが"), std::string::npos) << reply.err;
        EXPECT_NE(ini().find("NowPoint=5\r\n"), std::string::npos) << ini();
        std::filesystem::remove(logPath());
    }
}

#ifndef _WIN32
// A FIFO where the INI file belongs: every command says so at once, none waits on it or
// answers from the first run's values.
TEST_F(CommandRequestsTest, AFifoWhereTheIniBelongsIsAnErrorNotAWait) {
    ASSERT_EQ(mkfifo(iniPath().c_str(), 0600), 0);
    for (const char* verb : {"count", "status"}) {
        SCOPED_TRACE(verb);
        const Reply reply = offline(verb, "0");
        EXPECT_EQ(reply.exitCode, 1);
        EXPECT_EQ(reply.out, "");
        EXPECT_NE(reply.err.find(iniPath() + " (not a regular file)"), std::string::npos)
            << reply.err;
    }
}
#endif
