#include "platform/instance_guard.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/stat.h>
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
    EXPECT_FALSE(TakeShowRequest(channel));  // nobody asked yet
    EXPECT_TRUE(AskRunningCopyToShow("plaudex-guard-test"));
    EXPECT_TRUE(TakeShowRequest(channel));
    close(channel);
}
