#include "backends/qt/wall_clock_watch.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

namespace {

// The watch sleeps in an event loop's poll; one application for the process.
void needApplication() {
    static int argc = 1;
    static char name[] = "plaudex_wall_clock_watch_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// Lets the loop run this long, with whatever the watch does meanwhile.
constexpr int kWhile = 300;

}  // namespace

// Its timer expires now and then: that is no change of the clock, and nothing is planned
// again for it, but it is armed again at once.
TEST(WallClockWatch, ItsOwnExpiryIsNoChangeOfTheClock) {
    needApplication();
    int changes = 0;
    WallClockWatch watch([&] { ++changes; }, std::chrono::milliseconds(20));
    ASSERT_TRUE(watch.watching());
    QTest::qWait(kWhile);  // some fifteen expiries
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(watch.watching());
}

// A clock past 2038 (a 32-bit date) must not make the timer expire at once, over and
// over: the idle program would spin and plan its reminders again with every turn.
TEST(WallClockWatch, AClockPast2038DoesNotSpin) {
    if (std::time(nullptr) <= INT32_MAX) {
        if (std::getenv("PLAUDEX_CLOCK_PAST_2038") != nullptr) {
            FAIL() << "the clock was to be set past 2038 and is not";
        }
        GTEST_SKIP() << "needs a clock past 2038; ctest runs it under faketime";
    }
    needApplication();
    int changes = 0;
    WallClockWatch watch([&] { ++changes; });
    ASSERT_TRUE(watch.watching());
    QTest::qWait(kWhile);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(watch.watching());
}
