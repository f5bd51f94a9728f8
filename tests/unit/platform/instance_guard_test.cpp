#include "platform/instance_guard.h"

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
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { m_had ? setenv(m_name, m_old.c_str(), 1) : unsetenv(m_name); }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

}  // namespace

TEST(InstanceGuard, TheSecondAcquireFailsWhileTheFirstHoldsTheLock) {
    TempDir runtime;
    chmod(runtime.path().c_str(), 0700);
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().c_str());
    EXPECT_EQ(SingleInstanceLockPath("plaudex-guard-test"), runtime.file("plaudex-guard-test"));
    EXPECT_TRUE(AcquireSingleInstance("plaudex-guard-test"));
    EXPECT_FALSE(AcquireSingleInstance("plaudex-guard-test"));
    EXPECT_TRUE(AcquireSingleInstance("plaudex-guard-other"));
}

// Without a runtime folder the lock goes to a folder of the user's own, made private.
TEST(InstanceGuard, WithoutARuntimeFolderTheLockIsInAPrivateFolderOfTheUser) {
    TempDir home;
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv state("XDG_STATE_HOME", nullptr);
    ScopedEnv homeEnv("HOME", home.path().c_str());
    // In the state folder, which cache cleaners leave alone; made with its parents.
    EXPECT_EQ(SingleInstanceFolder(), home.path() + "/.local/state/plaudex");
    struct stat st {};
    ASSERT_EQ(stat((home.path() + "/.local/state/plaudex").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(AcquireSingleInstance("plaudex-guard-test"));
    EXPECT_FALSE(AcquireSingleInstance("plaudex-guard-test"));
}

// A folder others can write to, or that is no folder, is refused with the reason: in
// it another user could take the lock first or stand in for the running copy.
TEST(InstanceGuard, AnUnsafeFolderIsRefusedWithTheReason) {
    TempDir base;
    struct Case {
        const char* what;
        bool runtime;
        std::function<void(const std::string&)> prepare;
        const char* reason;
    };
    const std::string stateFolder = base.file("state/plaudex");
    const Case cases[] = {
        {"world-writable runtime folder", true,
         [](const std::string& dir) { chmod(dir.c_str(), 0777); }, "others may write to it"},
        {"group-writable runtime folder", true,
         [](const std::string& dir) { chmod(dir.c_str(), 0770); }, "others may write to it"},
        {"lock folder made writable", false,
         [&](const std::string&) {
             mkdir(base.file("state").c_str(), 0700);
             mkdir(stateFolder.c_str(), 0700);
             chmod(stateFolder.c_str(), 0757);
         },
         "others may write to it"},
        {"lock folder is a link", false,
         [&](const std::string&) {
             rmdir(stateFolder.c_str());
             symlink(base.path().c_str(), stateFolder.c_str());
         },
         "it is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir runtime;
        c.prepare(runtime.path());
        ScopedEnv env("XDG_RUNTIME_DIR", c.runtime ? runtime.path().c_str() : nullptr);
        ScopedEnv state("XDG_STATE_HOME", base.file("state").c_str());
        try {
            AcquireSingleInstance("plaudex-guard-test");
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(InstanceGuard, ALaterCopyReachesTheRunningOne) {
    TempDir runtime;
    chmod(runtime.path().c_str(), 0700);
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().c_str());
    const int channel = OpenShowChannel("plaudex-guard-test");
    ASSERT_GE(channel, 0);
    struct stat st {};
    ASSERT_EQ(stat(runtime.file("plaudex-guard-test.socket").c_str(), &st), 0);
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
    EXPECT_EQ(AskRunningCopy("plaudex-guard-test", {"count", "朝の散歩 2"}, reply, 5000),
              AskOutcome::Answered);
    runningCopy.join();
    EXPECT_EQ(seen.verb, "count");
    EXPECT_EQ(reply.exitCode, 3);
    EXPECT_EQ(reply.err, "held: 朝の散歩 2\n");
    close(channel);
}

TEST(InstanceGuard, ALaterCopyTellsNothingRunningFromNoAnswer) {
    TempDir runtime;
    chmod(runtime.path().c_str(), 0700);
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().c_str());
    ChannelReply reply;
    EXPECT_EQ(AskRunningCopy("plaudex-guard-test", {"status", ""}, reply, 300),
              AskOutcome::NotRunning);
    // The lock is held but nothing listens: a copy that is starting, or stuck.
    ASSERT_TRUE(AcquireSingleInstance("plaudex-guard-test"));
    EXPECT_EQ(AskRunningCopy("plaudex-guard-test", {"status", ""}, reply, 300),
              AskOutcome::NoAnswer);
}
