#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <stdlib.h>
#include <thread>
#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "app/command_line.h"
#include "behaviour/program_fixture.h"
#include "platform/instance_guard.h"
#include "store/settings.h"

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
    CommandAction action;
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
    {"count", 0, "", CommandAction::Count, "0", 0, "NowPoint=5",
     Stamp + " 00000 => 00005 「Run」\r\n", "Run: 0 => 5 / 10\n"},
    {"count by name", 0, "", CommandAction::Count, "朝 の 散歩", 0, "NowPoint=4",
     Stamp + " 00003 => 00004 「朝 の 散歩」\r\n", "朝 の 散歩: 3 => 4 / 100\n"},
    {"count to the goal", 5, "", CommandAction::Count, "Run", 0, "NowPoint=10",
     Stamp + " 00005 => 00010 「Run」Well done\r\n", "Run: 5 => 10 / 10\nWell done\n"},
    {"held by the cycle", 0, "2006/08/18 08:00:00", CommandAction::Count, "1", 3, "", "", ""},
    {"undo", 5, "", CommandAction::Undo, "0", 0, "NowPoint=0",
     Stamp + " 00005 => 00000 「Run」\r\n", "Run: 5 => 0 / 10\n"},
    {"undo inside the cycle", 0, "2006/08/18 08:00:00", CommandAction::Undo, "1", 0,
     "LastPointUpDateTime=", Stamp + " 00003 => 00002 「朝 の 散歩」\r\n",
     "朝 の 散歩: 3 => 2 / 100\n"},
    {"nothing to undo", 0, "", CommandAction::Undo, "0", 3, "", "", ""},
    {"unknown name", 0, "", CommandAction::Count, "run", 2, "", "", ""},
    {"free slot", 0, "", CommandAction::Undo, "7", 2, "", "", ""},
    // An unreadable stamp counts as none, as in the menu, and is said once.
    {"count past a stamp nobody can read", 0, BadStamp, CommandAction::Count, "1", 0, "NowPoint=4",
     Stamp + " 00003 => 00004 「朝 の 散歩」\r\n", "朝 の 散歩: 3 => 4 / 100\n", BadStampNote},
    {"status with a stamp nobody can read", 0, BadStamp, CommandAction::Status, "", 0, "", "",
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
    ChannelReply ask(const ChannelRequest& request) {
        std::optional<ChannelReply> reply;
        form->TakeRequest(request, [&](const ChannelReply& r) {
            EXPECT_FALSE(reply.has_value()) << "answered twice";
            reply = r;
        });
        while (!reply && backend.runLater() > 0) {
        }
        EXPECT_TRUE(reply.has_value()) << "never answered";
        return reply.value_or(ChannelReply{-1, "", ""});
    }
    ChannelReply ask(const Case& c) {
        return ask({c.action == CommandAction::Count  ? "count"
                    : c.action == CommandAction::Undo ? "undo"
                                                      : "status",
                    c.target});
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
            backend.boxAnswers.push_back(mrCancel);
        }
        const ChannelReply reply = ask(c);
        EXPECT_EQ(reply.exitCode, c.exitCode) << reply.err;
        EXPECT_EQ(reply.out, c.out);
        expectErr(c, reply.err);
        expectFiles(c, before, logBefore);
        // The goal question is the running copy's, as after a menu count.
        EXPECT_EQ(backend.boxes.size(), c.out.find("Well done") != std::string::npos ? 1u : 0u);
        EXPECT_TRUE(backend.menus.empty()) << "a request opens no menu";
        // The next case is a new run on new files.
        ASSERT_TRUE(exitProgram());
        form.reset();
        app = std::make_unique<TApplication>(backend);
        app->setTitle(ApplicationTitle);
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
        CommandLine command;
        command.action = c.action;
        command.target = c.target;
        std::ostringstream out, err;
        EXPECT_EQ(RunActionCommandLine(command, out, err), c.exitCode) << err.str();
        EXPECT_EQ(out.str(), c.out);
        expectErr(c, err.str());
        expectFiles(c, before, logBefore);
        // Nothing shows and nothing asks: a goal reached here resets nothing.
        EXPECT_TRUE(backend.boxes.empty());
    }
}

TEST_F(CommandRequestsTest, APausedActionIsNotCountedAndNothingChanges) {
    writeBytes(iniPath(), iniWith(0, ""));
    start();
    choose(WM_RBUTTONDOWN, {"popEnabled00"});
    const std::string before = ini();
    for (const char* verb : {"count", "undo"}) {
        const ChannelReply reply = ask({verb, "Run"});
        EXPECT_EQ(reply.exitCode, 3);
        EXPECT_EQ(reply.err, "plaudex: 「Run」は一時無効です\n");
    }
    EXPECT_EQ(ini(), before);
    const ChannelReply status = ask({"status-json", ""});
    EXPECT_NE(status.out.find(R"("slot":0,"name":"Run","point":5,"goal":10,"nowPoint":0,)"
                              R"("equal":true,"cycle":0,"cyclePattern":true,)"
                              R"("lastPointUpDateTime":null,"paused":true,"canCount":false,)"
                              R"("canUndo":false,"heldUntil":null,"goalReached":false})"),
              std::string::npos)
        << status.out;
}

TEST_F(CommandRequestsTest, AnOpenMenuIsClosedFirstAndTheRequestRunsAfterIt) {
    writeBytes(iniPath(), iniWith(0, ""));
    start();
    std::optional<ChannelReply> reply;
    backend.whileMenuOpen = [&] {
        form->TakeRequest({"count", "0"}, [&](const ChannelReply& r) { reply = r; });
        EXPECT_FALSE(reply) << "ran inside the menu's press";
    };
    // The user would have chosen slot 0; the request closed the menu first.
    choose(WM_LBUTTONDOWN, {"popPlaudex00"});
    EXPECT_EQ(backend.popupCloses, 1);
    EXPECT_EQ(backend.runLater(), 1);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->exitCode, 0);
    // One count, the request's: the menu chose nothing.
    EXPECT_EQ(log(), sjis(Stamp + " 00000 => 00005 「Run」\r\n"));
}

TEST_F(CommandRequestsTest, WhileTheFormShowsARequestWaitsThenIsBusyAndChangesNothing) {
    writeBytes(iniPath(), iniWith(0, ""));
    start();
    openForm(1);
    ASSERT_TRUE(backend.formShowing);
    const std::string before = ini();
    std::optional<ChannelReply> reply;
    form->TakeRequest({"count", "0"}, [&](const ChannelReply& r) { reply = r; });
    ASSERT_EQ(backend.later.size(), 1u);
    EXPECT_EQ(backend.later.front().first, 50);
    int looks = 0;
    while (!reply && backend.runLater() > 0) {
        ++looks;
    }
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->exitCode, 1);
    EXPECT_EQ(reply->err, "plaudex: busy\n");
    // Looked for five seconds, 50 ms apart.
    EXPECT_EQ(looks, 100);
    EXPECT_EQ(ini(), before);
    EXPECT_FALSE(fileExists(logPath()));
    // Once the form is closed the next request runs at once.
    app->invokeGuarded([&] { form->btnCancel->Click(); });
    reply.reset();
    EXPECT_EQ(ask({"count", "0"}).exitCode, 0);
}

TEST_F(CommandRequestsTest, ACountThatCannotBeSavedFailsAndIsNotKeptForLater) {
    writeBytes(iniPath(), iniWith(0, ""));
    start();
    // A folder where the INI file should be: it can be neither read nor written.
    std::filesystem::rename(iniPath(), iniPath() + ".away");
    std::filesystem::create_directory(iniPath());
    const ChannelReply reply = ask({"count", "0"});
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
    Form1 = nullptr;
    std::optional<ChannelReply> reply;
    PassRequestToForm({"count", "0"}, [&](const ChannelReply& r) { reply = r; });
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
    const ChannelReply status = ask({"status-json", ""});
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
    {
        CommandLine command;
        command.action = CommandAction::Count;
        command.target = "0";
        std::ostringstream out, err;
        EXPECT_EQ(RunActionCommandLine(command, out, err), 2) << err.str();
        EXPECT_FALSE(fileExists(iniPath()));
    }
    writeBytes(logPath(), sjis(Stamp + " 00000 => 00005 「Run」\r\n"));
    const std::string logBefore = log();
    const auto expectRefused = [&](int exitCode, const std::string& err) {
        EXPECT_EQ(exitCode, 1);
        EXPECT_NE(err.find(iniPath()), std::string::npos) << err;
        EXPECT_NE(err.find("何もせずに終了しました"), std::string::npos) << err;
        EXPECT_FALSE(fileExists(iniPath()));
    };
    for (const CommandAction action :
         {CommandAction::Count, CommandAction::Undo, CommandAction::Status}) {
        SCOPED_TRACE(static_cast<int>(action));
        CommandLine command;
        command.action = action;
        command.target = action == CommandAction::Status ? "" : "9";
        std::ostringstream out, err;
        const int exitCode = RunActionCommandLine(command, out, err);
        expectRefused(exitCode, err.str());
    }
    // The running copy started so holds its writes; a request does not lift that.
    backend.boxAnswers.push_back(mrOk);
    start();
    for (const char* verb : {"count", "status"}) {
        SCOPED_TRACE(verb);
        const ChannelReply reply = ask({verb, "9"});
        expectRefused(reply.exitCode, reply.err);
    }
    ASSERT_TRUE(exitProgram());
    EXPECT_FALSE(fileExists(iniPath())) << "written at the exit after all";
    EXPECT_EQ(log(), logBefore);
    // With the file back, the running copy takes requests again.
    form.reset();
    app = std::make_unique<TApplication>(backend);
    backend.boxAnswers.push_back(mrOk);
    start();
    writeBytes(iniPath(), iniWith(0, ""));
    EXPECT_EQ(ask({"count", "0"}).exitCode, 0);
}

// A request says how long its caller waits; one whose caller gave up (its time ran out,
// it hung up) is dropped before anything changes, before its turn or while a box kept it
// waiting.
TEST_F(CommandRequestsTest, ARequestWhoseCallerGaveUpChangesNothing) {
    writeBytes(iniPath(), iniWith(0, ""));
    start();
    const std::string before = ini();
    bool waiting = false;
    ChannelRequest request{"count", "0"};
    request.callerWaiting = [&] { return waiting; };
    ChannelReply reply = ask(request);
    EXPECT_EQ(reply.exitCode, 1);
    EXPECT_EQ(reply.err, "plaudex: the caller stopped waiting; nothing was done\n");

    waiting = true;
    openForm(1);
    std::optional<ChannelReply> late;
    form->TakeRequest(request, [&](const ChannelReply& r) { late = r; });
    EXPECT_EQ(backend.runLater(), 1);
    EXPECT_FALSE(late);
    waiting = false;
    EXPECT_EQ(backend.runLater(), 1);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->exitCode, 1);
    EXPECT_TRUE(backend.later.empty()) << "still looking for a caller that left";
    app->invokeGuarded([&] { form->btnCancel->Click(); });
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
        ChannelReply reply;
        if (running) {
            start();
            reply = ask({"count", "0"});
            ASSERT_TRUE(exitProgram());
            form.reset();
            app = std::make_unique<TApplication>(backend);
        } else {
            CommandLine command;
            command.action = CommandAction::Count;
            command.target = "0";
            std::ostringstream out, err;
            reply.exitCode = RunActionCommandLine(command, out, err);
            reply.err = err.str();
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
    for (const CommandAction action : {CommandAction::Count, CommandAction::Status}) {
        SCOPED_TRACE(static_cast<int>(action));
        CommandLine command;
        command.action = action;
        command.target = "0";
        std::ostringstream out, err;
        EXPECT_EQ(RunActionCommandLine(command, out, err), 1);
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str().find(iniPath() + " (not a regular file)"), std::string::npos)
            << err.str();
    }
}

// The command line's side of a running copy that does not answer: a request that never
// reached it did nothing (1); one that went out may have been carried out (4). Reaching
// it waits no longer than the answer would, even with its queue of callers full.
TEST_F(CommandRequestsTest, NoAnswerTellsARequestNeverTakenFromOneThatWentOut) {
    writeBytes(iniPath(), iniWith(0, ""));
    ASSERT_TRUE(AcquireSingleInstance(SingleInstanceName));
    const int channel = OpenShowChannel(SingleInstanceName);
    ASSERT_GE(channel, 0);
    CommandLine command;
    command.action = CommandAction::Count;
    command.target = "0";
    // The command line in a process of its own, as a script runs it: one that hangs is
    // ended, and the test fails instead of hanging too.
    const std::string errFile = m_dir.file("err.txt");
    const auto runFor = [&](int wait, std::string& err) {
        const pid_t child = fork();
        if (child == 0) {
            std::ostringstream out, said;
            const int code = RunActionCommandLine(command, out, said, wait);
            writeBytes(errFile, said.str());
            _exit(code);
        }
        int status = -1;
        for (int looks = 0; waitpid(child, &status, WNOHANG) == 0; ++looks) {
            if (looks == 200) {
                ADD_FAILURE() << "hangs";
                kill(child, SIGKILL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        err = fileExists(errFile) ? readBytes(errFile) : "";
        std::filesystem::remove(errFile);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    // A copy that takes the request and never answers.
    ChannelRequest seen;
    std::thread silentCopy([&] {
        pollfd p{channel, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 5000), 1);
        const int connection = AcceptRequester(channel);
        ASSERT_GE(connection, 0);
        std::string received;
        while (ScanRequest(received, seen) == ScanResult::Incomplete) {
            pollfd c{connection, POLLIN, 0};
            ASSERT_EQ(poll(&c, 1, 5000), 1);
            ASSERT_TRUE(ReadFromRequester(connection, received));
        }
        // Until the caller hangs up.
        pollfd c{connection, POLLIN, 0};
        poll(&c, 1, 5000);
        DropRequester(connection);
    });
    std::string err;
    EXPECT_EQ(runFor(300, err), 4);
    silentCopy.join();
    EXPECT_NE(err.find("may have been carried out"), std::string::npos) << err;
    EXPECT_EQ(seen.verb, "count");
    EXPECT_GT(seen.waitMilliseconds, 0);
    EXPECT_LE(seen.waitMilliseconds, 300);

    // A copy that takes nobody: its queue fills, and a further caller gives up in time.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = m_dir.file(std::string(SingleInstanceName) + ".socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    std::vector<int> queued;
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            break;
        }
        queued.push_back(fd);
    }
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(runFor(300, err), 1);
    EXPECT_NE(err.find("nothing was done"), std::string::npos) << err;
    for (const int fd : queued) {
        close(fd);
    }
    close(channel);
    EXPECT_EQ(ini(), iniWith(0, ""));
}
#endif
