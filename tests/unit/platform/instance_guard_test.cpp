#include "platform/instance_guard.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/test_files.h"

TEST(InstanceGuard, TheSecondAcquireFailsWhileTheFirstHoldsTheLock) {
    TempDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    EXPECT_EQ(SingleInstanceLockPath("plaudex-guard-test"), runtime.file("plaudex-guard-test"));
    EXPECT_TRUE(AcquireSingleInstance("plaudex-guard-test"));
    EXPECT_FALSE(AcquireSingleInstance("plaudex-guard-test"));
    EXPECT_TRUE(AcquireSingleInstance("plaudex-guard-other"));
}
