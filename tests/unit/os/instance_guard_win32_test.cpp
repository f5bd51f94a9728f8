#include <gtest/gtest.h>
#include <string>

#include "os/instance_guard.h"

TEST(InstanceGuard, TheSecondAcquireFailsWhileTheFirstHoldsTheMutex) {
    EXPECT_EQ(SingleInstanceLockPath("plaudex-guard-test"), "plaudex-guard-test");
    EXPECT_TRUE(AcquireSingleInstance("plaudex-guard-test"));
    EXPECT_FALSE(AcquireSingleInstance("plaudex-guard-test"));
    EXPECT_TRUE(AcquireSingleInstance("plaudex-guard-other"));
}

// The guard is per log-on session: a copy the user runs in another one (a scheduled
// task runs in a session of its own) is not found, and the command line says that it
// works on the files instead.
TEST(InstanceGuard, WithNoCopyInThisSessionTheCommandLineSaysItWorksOnTheFiles) {
    ChannelReply reply;
    testing::internal::CaptureStderr();
    EXPECT_EQ(AskRunningCopy("plaudex-guard-none", {Verb::Count, "0"}, reply, 300),
              AskOutcome::NotRunning);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("working on the files directly"), std::string::npos) << said;

    // A later launch's "show" asks only a copy it knows runs; it has nothing to say.
    testing::internal::CaptureStderr();
    EXPECT_EQ(AskRunningCopy("plaudex-guard-none", {Verb::Show, ""}, reply, 300),
              AskOutcome::NotRunning);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
