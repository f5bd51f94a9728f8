#include "os/local_time_zone.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

#include "base/date_time.h"
#include "os/wall_clock_delay.h"
#include "support/time_zone.h"

namespace {

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = MSecsPerHour;

std::int64_t at(const char* text) {
    return DateTimeTextToMSecs(text);
}

// Local readings and the UTC instants they mean, in zones that move their clocks by an
// hour at night (New York, Berlin), by half an hour (Lord Howe) and at midnight
// (Santiago), spring and autumn, and past 2038.
struct InstantCase {
    const char* zone;
    const char* local;
    const char* first;  // UTC
    const char* last;   // UTC; the same as first unless the reading comes twice
};

const InstantCase kInstantCases[] = {
    // New York, 8 March 2026: 02:00 EST jumps to 03:00 EDT at 07:00 UTC.
    {"America/New_York", "2026/03/08 01:59:59", "2026/03/08 06:59:59", "2026/03/08 06:59:59"},
    {"America/New_York", "2026/03/08 02:00:00", "2026/03/08 07:00:00", "2026/03/08 07:00:00"},
    {"America/New_York", "2026/03/08 02:30:00", "2026/03/08 07:00:00", "2026/03/08 07:00:00"},
    {"America/New_York", "2026/03/08 03:00:00", "2026/03/08 07:00:00", "2026/03/08 07:00:00"},
    // 1 November 2026: 02:00 EDT goes back to 01:00 EST at 06:00 UTC.
    {"America/New_York", "2026/11/01 00:59:59", "2026/11/01 04:59:59", "2026/11/01 04:59:59"},
    {"America/New_York", "2026/11/01 01:00:00", "2026/11/01 05:00:00", "2026/11/01 06:00:00"},
    {"America/New_York", "2026/11/01 01:30:00", "2026/11/01 05:30:00", "2026/11/01 06:30:00"},
    {"America/New_York", "2026/11/01 02:00:00", "2026/11/01 07:00:00", "2026/11/01 07:00:00"},
    // Past 2038, and far past: the rules go on, in 64 bits.
    {"America/New_York", "2039/03/13 02:30:00", "2039/03/13 07:00:00", "2039/03/13 07:00:00"},
    {"America/New_York", "2039/07/01 12:00:00", "2039/07/01 16:00:00", "2039/07/01 16:00:00"},
    {"America/New_York", "2100/01/01 00:00:00", "2100/01/01 05:00:00", "2100/01/01 05:00:00"},
    // Berlin, 29 March and 25 October 2026.
    {"Europe/Berlin", "2026/03/29 02:00:00", "2026/03/29 01:00:00", "2026/03/29 01:00:00"},
    {"Europe/Berlin", "2026/03/29 02:59:59", "2026/03/29 01:00:00", "2026/03/29 01:00:00"},
    {"Europe/Berlin", "2026/10/25 02:30:00", "2026/10/25 00:30:00", "2026/10/25 01:30:00"},
    {"Europe/Berlin", "2026/10/25 03:00:00", "2026/10/25 02:00:00", "2026/10/25 02:00:00"},
    // Lord Howe moves by half an hour: 02:00 to 02:30 on 4 October 2026 (15:30 UTC the
    // day before), 02:00 back to 01:30 on 5 April 2026 (15:00 UTC the day before).
    {"Australia/Lord_Howe", "2026/10/04 02:15:00", "2026/10/03 15:30:00", "2026/10/03 15:30:00"},
    {"Australia/Lord_Howe", "2026/10/04 02:30:00", "2026/10/03 15:30:00", "2026/10/03 15:30:00"},
    {"Australia/Lord_Howe", "2026/04/05 01:45:00", "2026/04/04 14:45:00", "2026/04/04 15:15:00"},
    {"Australia/Lord_Howe", "2026/04/05 01:29:59", "2026/04/04 14:29:59", "2026/04/04 14:29:59"},
    // Santiago moves at midnight: 6 September 2026 has no 00:00 (the clock goes from
    // 23:59:59 to 01:00), and on 4 April the hour before midnight comes twice.
    {"America/Santiago", "2026/09/06 00:00:00", "2026/09/06 04:00:00", "2026/09/06 04:00:00"},
    {"America/Santiago", "2026/09/06 00:30:00", "2026/09/06 04:00:00", "2026/09/06 04:00:00"},
    {"America/Santiago", "2026/04/04 23:30:00", "2026/04/05 02:30:00", "2026/04/05 03:30:00"},
    {"America/Santiago", "2026/04/05 00:00:00", "2026/04/05 04:00:00", "2026/04/05 04:00:00"},
};

// How long the wait from one local reading to another is.
struct DelayCase {
    const char* zone;
    const char* from;
    const char* to;
    std::int64_t delay;
};

const DelayCase kDelayCases[] = {
    // A reminder at 02:30 on the night it is skipped comes at the jump, a minute after
    // 01:59, not an hour later.
    {"America/New_York", "2026/03/08 01:59:00", "2026/03/08 02:30:00", kMinute},
    {"America/New_York", "2026/03/08 00:00:00", "2026/03/08 09:00:00", 8 * kHour},
    {"America/New_York", "2026/03/07 00:00:00", "2026/03/08 00:00:00", 24 * kHour},
    {"America/New_York", "2026/11/01 00:00:00", "2026/11/01 09:00:00", 10 * kHour},
    {"America/New_York", "2026/11/02 00:00:00", "2026/11/01 09:00:00", 0},
    // The repeated hour: its first 01:30 is the one to wait for...
    {"America/New_York", "2026/11/01 00:30:00", "2026/11/01 01:30:00", kHour},
    // ...and a reading inside it (either pass) never waits too long: as the second pass,
    // 01:10 to 01:45 is the clock's 35 minutes, to 02:30 an hour and 20.
    {"America/New_York", "2026/11/01 01:10:00", "2026/11/01 01:45:00", 35 * kMinute},
    {"America/New_York", "2026/11/01 01:10:00", "2026/11/01 02:30:00", 80 * kMinute},
    {"America/New_York", "2039/03/13 00:00:00", "2039/03/13 09:00:00", 8 * kHour},
    {"Europe/Berlin", "2026/03/29 00:00:00", "2026/03/29 02:30:00", 2 * kHour},
    {"Europe/Berlin", "2026/10/25 00:00:00", "2026/10/25 09:00:00", 10 * kHour},
    {"Australia/Lord_Howe", "2026/10/04 01:00:00", "2026/10/04 02:15:00", kHour},
    {"Australia/Lord_Howe", "2026/10/04 00:00:00", "2026/10/05 00:00:00",
     23 * kHour + 30 * kMinute},
    {"Australia/Lord_Howe", "2026/04/05 00:00:00", "2026/04/05 09:00:00", 9 * kHour + 30 * kMinute},
    {"America/Santiago", "2026/09/05 23:00:00", "2026/09/06 00:30:00", kHour},
    {"America/Santiago", "2026/04/04 22:00:00", "2026/04/05 00:00:00", 3 * kHour},
    {"America/Santiago", "2026/04/04 00:00:00", "2026/04/05 00:00:00", 25 * kHour},
};

}  // namespace

TEST(LocalTimeZone, ReadsEachLocalTimeAsTheInstantsItComesAt) {
    int cases = 0;
    for (const InstantCase& c : kInstantCases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.local);
        const ScopedTimeZone zone(c.zone);
        if (!zone.active()) {
            continue;
        }
        ++cases;
        const auto instants = InstantsOfLocal(at(c.local));
        ASSERT_TRUE(instants.has_value());
        EXPECT_EQ(MSecsToDateTimeText(instants->first), c.first);
        EXPECT_EQ(MSecsToDateTimeText(instants->last), c.last);
        EXPECT_EQ(InstantOfLocal(at(c.local)), instants->first);
        // Back again: a time that comes reads as itself at both instants; a skipped one
        // reads, at the jump, later than itself.
        const bool skipped = LocalReadingOf(instants->first) != at(c.local);
        if (skipped) {
            EXPECT_GT(LocalReadingOf(instants->first), at(c.local));
            EXPECT_LT(LocalReadingOf(instants->first - 1), at(c.local));
        } else {
            EXPECT_EQ(LocalReadingOf(instants->last), at(c.local));
        }
    }
    if (cases == 0) {
        GTEST_SKIP() << "no case for this time zone";
    }
}

TEST(LocalTimeZone, WaitsAsLongAsTheClockTakesToGetThere) {
    int cases = 0;
    for (const DelayCase& c : kDelayCases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.from + " -> " + c.to);
        const ScopedTimeZone zone(c.zone);
        if (!zone.active()) {
            continue;
        }
        ++cases;
        EXPECT_EQ(WallClockDelay(at(c.from), at(c.to)), c.delay);
        // The milliseconds of a reading count too.
        EXPECT_EQ(WallClockDelay(at(c.from) + 250, at(c.to)),
                  std::max<std::int64_t>(c.delay - 250, 0));
    }
    if (cases == 0) {
        GTEST_SKIP() << "no case for this time zone";
    }
}
