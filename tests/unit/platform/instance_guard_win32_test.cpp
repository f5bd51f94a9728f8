/*
 * Acquires one name twice and another once, so the refusal must come from the name, not the
 * process.
 */
#include <gtest/gtest.h>

#include "platform/instance_guard.h"

TEST(InstanceGuard, TheSecondAcquireFailsWhileTheFirstHoldsTheMutex) {
    EXPECT_EQ(SingleInstanceLockPath("plaudex-guard-test"), "plaudex-guard-test");
    EXPECT_TRUE(AcquireSingleInstance("plaudex-guard-test"));
    EXPECT_FALSE(AcquireSingleInstance("plaudex-guard-test"));
    EXPECT_TRUE(AcquireSingleInstance("plaudex-guard-other"));
}
