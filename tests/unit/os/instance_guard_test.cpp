#include "os/instance_guard.h"

#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "support/test_files.h"

namespace {

// Sets an environment variable for one test, or unsets it for a null value.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = getenv(name)) {
            m_old = old;
            m_had = true;
        }
        set(value);
    }
    ~ScopedEnv() { m_had ? setenv(m_name, m_old.c_str(), 1) : unsetenv(m_name); }
    void set(const char* value) { value ? setenv(m_name, value, 1) : unsetenv(m_name); }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

// The user's folders of the test's own: a home, a session's runtime folder, and a
// stand-in for /run/user with no folder of this user in it yet.
class InstanceGuard : public ::testing::Test {
protected:
    InstanceGuard() {
        mkdir(runtime.c_str(), 0700);
        mkdir(home.c_str(), 0700);
        mkdir(g_userRuntimeFoldersRoot.c_str(), 0755);
    }
    ~InstanceGuard() override { g_userRuntimeFoldersRoot = "/run/user"; }

    bool isSocket(const std::string& path) {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    }

    // Asks the running copy listening on `channel`, as a later process would; true when
    // it answered.
    bool reaches(int channel, const std::string& name) {
        std::thread runningCopy([&] {
            pollfd p{channel, POLLIN, 0};
            if (poll(&p, 1, 5000) != 1) {
                return;
            }
            const int connection = AcceptRequester(channel);
            ChannelRequest seen;
            std::string received;
            while (connection >= 0 && ScanRequest(received, seen) == ScanResult::Incomplete) {
                pollfd c{connection, POLLIN, 0};
                if (poll(&c, 1, 5000) != 1 || !ReadFromRequester(connection, received)) {
                    DropRequester(connection);
                    return;
                }
            }
            AnswerRequester(connection, {0, std::string(WireSpelling(seen.verb)), ""});
        });
        ChannelReply reply;
        const AskOutcome outcome = AskRunningCopy(name, {Verb::Status, ""}, reply, 5000);
        runningCopy.join();
        return outcome == AskOutcome::Answered && reply.out == "status";
    }

    TempDir scratch;
    const std::string runtime = scratch.file("runtime");
    const std::string home = scratch.file("home");
    const std::string stateFolder = home + "/.local/state/plaudex";
    ScopedEnv homeEnv{"HOME", home.c_str()};
    ScopedEnv stateEnv{"XDG_STATE_HOME", nullptr};
    ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.c_str()};
    const std::string userRuntime =
        (g_userRuntimeFoldersRoot = scratch.file("run-user")) + "/" + std::to_string(getuid());
};

}  // namespace

// Without a runtime folder as with one, the lock is in a folder of the user's own, made
// private with its parents, in the state folder, which cache cleaners leave alone.
TEST_F(InstanceGuard, TheSecondAcquireFailsWhileTheFirstHoldsTheLock) {
    for (const char* session : {runtime.c_str(), static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(session ? "with a runtime folder" : "without one");
        runtimeEnv.set(session);
        const std::string name = session ? "plaudex-guard-test" : "plaudex-guard-bare";
        EXPECT_EQ(SingleInstanceFolder(), stateFolder);
        EXPECT_EQ(SingleInstanceLockPath(name).rfind(stateFolder + "/" + name, 0), 0u);
        struct stat st {};
        ASSERT_EQ(stat(stateFolder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(AcquireSingleInstance(name));
        EXPECT_FALSE(AcquireSingleInstance(name));
    }
    EXPECT_TRUE(AcquireSingleInstance("plaudex-guard-other"));
}

// Where a copy looks for the running one must not depend on how it was started: cron,
// su and some ssh shells have no $XDG_RUNTIME_DIR. Each later start is refused as a
// second copy and its requests reach the running one.
TEST_F(InstanceGuard, EveryStartOfTheUserFindsTheRunningCopyWhateverItsEnvironment) {
    struct Case {
        const char* what;
        mode_t userRuntimeMode;  // the system's folder of the user; 0: there is none
        bool runningInSession;   // whether the running copy had $XDG_RUNTIME_DIR
        bool laterInSession;
        const char* listensIn;  // "session", "system" or "state"
    };
    const Case cases[] = {
        {"started in a session, asked from cron", 0, true, false, "session"},
        {"started in a session, asked from cron beside the system's folder", 0700, true, false,
         "session"},
        {"started from cron, asked in a session", 0700, false, true, "system"},
        {"the system's folder open to others is not used", 0755, false, true, "state"},
        {"no runtime folder anywhere", 0, false, false, "state"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "plaudex-guard-env" + std::to_string(n++);
        rmdir(userRuntime.c_str());
        if (c.userRuntimeMode != 0) {
            ASSERT_EQ(mkdir(userRuntime.c_str(), c.userRuntimeMode), 0);
            chmod(userRuntime.c_str(), c.userRuntimeMode);
        }
        runtimeEnv.set(c.runningInSession ? runtime.c_str() : nullptr);
        ASSERT_TRUE(AcquireSingleInstance(name));
        const int channel = OpenRequestChannel(name);
        ASSERT_GE(channel, 0);
        const std::string listens = std::string(c.listensIn) == "session"  ? runtime
                                    : std::string(c.listensIn) == "system" ? userRuntime
                                                                           : "";
        EXPECT_TRUE(isSocket(listens.empty() ? SingleInstanceLockPath(name) + ".socket"
                                             : listens + "/" + name + ".socket"));

        runtimeEnv.set(c.laterInSession ? runtime.c_str() : nullptr);
        EXPECT_FALSE(AcquireSingleInstance(name));
        EXPECT_TRUE(reaches(channel, name));
        close(channel);
        unlink((userRuntime + "/" + name + ".socket").c_str());
    }
}

// A folder others can write to, or that is no folder, is refused with the reason: in
// it another user could take the lock first or stand in for the running copy.
TEST_F(InstanceGuard, AnUnsafeFolderIsRefusedWithTheReason) {
    TempDir base;
    struct Case {
        const char* what;
        bool runtime;
        std::function<void(const std::string&)> prepare;
        const char* reason;
    };
    const std::string lockFolder = base.file("state/plaudex");
    const Case cases[] = {
        {"world-writable runtime folder", true,
         [](const std::string& dir) { chmod(dir.c_str(), 0777); }, "others may write to it"},
        {"group-writable runtime folder", true,
         [](const std::string& dir) { chmod(dir.c_str(), 0770); }, "others may write to it"},
        {"lock folder made writable", false,
         [&](const std::string&) {
             mkdir(base.file("state").c_str(), 0700);
             mkdir(lockFolder.c_str(), 0700);
             chmod(lockFolder.c_str(), 0757);
         },
         "others may write to it"},
        {"lock folder is a link", false,
         [&](const std::string&) {
             rmdir(lockFolder.c_str());
             symlink(base.path().c_str(), lockFolder.c_str());
         },
         "it is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir session;
        c.prepare(session.path());
        runtimeEnv.set(c.runtime ? session.path().c_str() : nullptr);
        ScopedEnv state("XDG_STATE_HOME", base.file("state").c_str());
        try {
            AcquireSingleInstance("plaudex-guard-test");
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST_F(InstanceGuard, ALaterCopyReachesTheRunningOne) {
    const int channel = OpenRequestChannel("plaudex-guard-test");
    ASSERT_GE(channel, 0);
    // In the session's runtime folder, which the lock's folder points to.
    struct stat st {};
    ASSERT_EQ(stat((runtime + "/plaudex-guard-test.socket").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(AcceptRequester(channel), -1);  // nobody asked yet

    // The running copy's side: takes the one request and answers with what it read.
    ChannelRequest seen;
    std::thread runningCopy([&] {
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
        AnswerRequester(connection, {3, "", "held: " + seen.argument + "\n"});
    });
    ChannelReply reply;
    EXPECT_EQ(AskRunningCopy("plaudex-guard-test", {Verb::Count, "朝の散歩 2"}, reply, 5000),
              AskOutcome::Answered);
    runningCopy.join();
    EXPECT_EQ(seen.verb, Verb::Count);
    EXPECT_EQ(reply.exitCode, 3);
    EXPECT_EQ(reply.err, "held: 朝の散歩 2\n");
    close(channel);
}

TEST_F(InstanceGuard, ALaterCopyTellsNothingRunningFromNoAnswer) {
    ChannelReply reply;
    EXPECT_EQ(AskRunningCopy("plaudex-guard-test", {Verb::Status, ""}, reply, 300),
              AskOutcome::NotRunning);
    // The lock is held but nothing listens: a copy that is starting, or stuck.
    ASSERT_TRUE(AcquireSingleInstance("plaudex-guard-test"));
    EXPECT_EQ(AskRunningCopy("plaudex-guard-test", {Verb::Status, ""}, reply, 300),
              AskOutcome::NoAnswer);
}
