#include "model/cycle_gate.h"

#include <gtest/gtest.h>

#include "base/date_time.h"

namespace {

RewardSlot slotCountedAt(const std::string& stamp, int cycle, bool periodic, int nowPoint = 5) {
    RewardSlot slot;
    slot.name = "Run";
    slot.lastCountAt = stamp;
    slot.cycleHours = cycle;
    slot.calendarCycle = periodic;
    slot.points = nowPoint;
    return slot;
}

struct GateCase {
    const char* counted;
    int cycle;
    bool periodic;
    const char* now;
    bool open;
};

}  // namespace

TEST(CycleGate, OpensWhenTheCycleSaysSo) {
    const GateCase cases[] = {
        {"", 24, true, "2006/08/18 10:00:00", true},
        {"2006/08/18 10:00:00", 0, true, "2006/08/18 10:00:00", true},
        // Elapsed hourly: a full hour, to the second.
        {"2006/08/18 10:15:30", 1, false, "2006/08/18 11:15:29", false},
        {"2006/08/18 10:15:30", 1, false, "2006/08/18 11:15:30", true},
        // Periodic hourly: the start of the next clock hour.
        {"2006/08/18 10:59:59", 1, true, "2006/08/18 10:59:59", false},
        {"2006/08/18 10:59:59", 1, true, "2006/08/18 11:00:00", true},
        {"2006/08/18 10:00:00", 1, true, "2006/08/18 10:59:59", false},
        {"2006/08/18 23:00:00", 1, true, "2006/08/18 23:59:59", false},
        {"2006/08/18 23:00:00", 1, true, "2006/08/19 00:00:00", true},
        // Periodic daily: midnight of the next day.
        {"2006/08/18 23:59:59", 24, true, "2006/08/19 00:00:00", true},
        {"2006/08/18 00:00:00", 24, true, "2006/08/18 23:59:59", false},
        {"2006/08/18 00:00:00", 24, true, "2006/08/19 00:00:00", true},
        // Elapsed daily and weekly.
        {"2006/08/18 15:00:00", 24, false, "2006/08/19 14:59:59", false},
        {"2006/08/18 15:00:00", 24, false, "2006/08/19 15:00:00", true},
        {"2006/08/18 15:00:00", 168, false, "2006/08/25 14:59:59", false},
        {"2006/08/18 15:00:00", 168, false, "2006/08/25 15:00:00", true},
        // Periodic weekly: midnight seven days after the day of the count.
        {"2006/08/18 15:00:00", 168, true, "2006/08/24 23:59:59", false},
        {"2006/08/18 15:00:00", 168, true, "2006/08/25 00:00:00", true},
        // Hand-edited cycles follow the same rules; periodic cuts to the day but for 1.
        {"2006/08/18 15:00:00", 5, true, "2006/08/18 15:00:00", true},
        {"2006/08/18 22:00:00", 5, true, "2006/08/18 23:59:59", false},
        {"2006/08/18 22:00:00", 5, true, "2006/08/19 00:00:00", true},
        {"2006/08/18 15:00:00", 5, false, "2006/08/18 20:00:00", true},
        {"2006/08/18 15:00:00", -3, false, "2006/08/18 12:00:00", true},
        {"2006/08/18 15:00:00", 2147483647, false, "9999/12/31 23:59:59", false},
        {"2006/08/18 15:00:00", -2147483647 - 1, true, "2006/08/18 15:00:00", true},
        // Across the end of a month and a leap day.
        {"2008/02/28 12:00:00", 24, true, "2008/02/29 00:00:00", true},
        {"2008/02/29 12:00:00", 24, true, "2008/03/01 00:00:00", true},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(std::string(c.counted) + " cycle " + std::to_string(c.cycle) + " now " +
                     c.now);
        const RewardSlot slot = slotCountedAt(c.counted, c.cycle, c.periodic);
        const std::int64_t now = DateTimeTextToMSecs(c.now);
        EXPECT_EQ(IsCycleOpenAt(slot, now), c.open);
        // A closed gate names a moment still to come, and is open from that moment on.
        const auto heldUntil = CycleHeldUntil(slot, now);
        ASSERT_EQ(heldUntil.has_value(), !c.open);
        if (heldUntil) {
            EXPECT_GT(*heldUntil, now);
            EXPECT_TRUE(IsCycleOpenAt(slot, *heldUntil));
            EXPECT_FALSE(IsCycleOpenAt(slot, *heldUntil - 1000));
        }
    }
}

TEST(CycleGate, HeldUntilIsTheMomentTheCycleReopens) {
    const struct {
        const char* counted;
        int cycle;
        bool periodic;
        const char* reopens;
    } cases[] = {
        {"2006/08/18 10:15:30", 1, false, "2006/08/18 11:15:30"},
        {"2006/08/18 10:59:59", 1, true, "2006/08/18 11:00:00"},
        {"2006/08/18 23:00:00", 1, true, "2006/08/19 00:00:00"},
        {"2006/08/18 00:00:00", 24, true, "2006/08/19 00:00:00"},
        {"2006/08/18 15:00:00", 24, false, "2006/08/19 15:00:00"},
        {"2006/08/18 15:00:00", 168, true, "2006/08/25 00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.counted);
        const auto heldUntil = CycleHeldUntil(slotCountedAt(c.counted, c.cycle, c.periodic),
                                              DateTimeTextToMSecs(c.counted));
        ASSERT_TRUE(heldUntil.has_value());
        EXPECT_EQ(MSecsToDateTimeText(*heldUntil), c.reopens);
    }
}

TEST(CycleGate, UndoIsAllowedWhileTheLastCountHoldsTheGateOrAnyTimeWithoutACycle) {
    const auto now = DateTimeTextToMSecs("2006/08/18 10:25:00");
    // No cycle: whenever there are points, stamp or not.
    EXPECT_TRUE(CanUndoAt(slotCountedAt("", 0, true, 5), now));
    EXPECT_TRUE(CanUndoAt(slotCountedAt("2006/08/18 10:15:00", 0, true, 5), now));
    EXPECT_FALSE(CanUndoAt(slotCountedAt("", 0, true, 0), now));
    EXPECT_FALSE(CanUndoAt(slotCountedAt("2006/08/18 10:15:00", 0, true, 0), now));
    // A cycle: only while the last count holds the gate closed.
    EXPECT_TRUE(CanUndoAt(slotCountedAt("2006/08/18 10:15:00", 1, false), now));
    EXPECT_FALSE(CanUndoAt(slotCountedAt("", 1, false), now));
    EXPECT_FALSE(CanUndoAt(slotCountedAt("2006/08/18 09:15:00", 1, false), now));
}

TEST(CycleGate, AnUnreadableStampIsAConversionError) {
    for (const char* stamp : {"yesterday", "2006/13/01 10:00:00", "2006/08/18 25:00:00"}) {
        SCOPED_TRACE(stamp);
        EXPECT_THROW(IsCycleOpenAt(slotCountedAt(stamp, 24, true), 0), ConvertError);
        EXPECT_THROW(CanUndoAt(slotCountedAt(stamp, 24, true), 0), ConvertError);
    }
}

// A stamp ahead of the clock: a clock that was set wrong, a synced file from a machine
// whose clock runs ahead, a hand edit. More than a cycle ahead is no evidence of a count;
// up to one cycle ahead (the boundary included) still holds the gate, measured as usual.
TEST(CycleGate, AStampAheadOfTheClockHoldsTheGateForAtMostOneCycleMore) {
    struct AheadCase {
        const char* counted;
        int cycle;
        bool periodic;
        const char* now;
        bool open;
    };
    const AheadCase cases[] = {
        // Years ahead: open, daily of both types.
        {"2030/01/01 10:00:00", 24, true, "2026/12/14 10:00:00", true},
        {"2030/01/01 10:00:00", 24, false, "2026/12/14 10:00:00", true},
        // Hourly periodic, 30 minutes ahead: closed until the hour after the stamp.
        {"2026/12/14 10:40:00", 1, true, "2026/12/14 10:10:00", false},
        {"2026/12/14 10:40:00", 1, true, "2026/12/14 10:59:59", false},
        {"2026/12/14 10:40:00", 1, true, "2026/12/14 11:00:00", true},
        // Weekly, three days ahead: closed, both types.
        {"2026/12/17 12:00:00", 168, true, "2026/12/14 12:00:00", false},
        {"2026/12/17 12:00:00", 168, false, "2026/12/14 12:00:00", false},
        // Exactly one cycle ahead still holds; a second more is no evidence.
        {"2026/12/15 12:00:00", 24, false, "2026/12/14 12:00:00", false},
        {"2026/12/15 12:00:01", 24, false, "2026/12/14 12:00:00", true},
        {"2026/12/14 11:00:00", 1, true, "2026/12/14 10:00:00", false},
        {"2026/12/14 11:00:01", 1, true, "2026/12/14 10:00:00", true},
    };
    for (const AheadCase& c : cases) {
        SCOPED_TRACE(std::string(c.counted) + " cycle " + std::to_string(c.cycle) + " now " +
                     c.now);
        const RewardSlot slot = slotCountedAt(c.counted, c.cycle, c.periodic);
        const auto now = DateTimeTextToMSecs(c.now);
        EXPECT_EQ(IsCycleOpenAt(slot, now), c.open);
        // Undo follows the same reading: only a count that still holds the gate is undone.
        EXPECT_EQ(CanUndoAt(slot, now), !c.open);
    }
}

// The day may start later than midnight. Then the periodic cycles of a day or more reopen
// at that hour; the hourly one and every elapsed one are as they were.
TEST(CycleGate, APeriodicDayStartsAtTheHourTheDayStarts) {
    const struct {
        const char* counted;
        int cycle;
        bool periodic;
        int dayStartHour;
        const char* reopens;
    } cases[] = {
        // A count at 01:30 belongs to the day before: it reopens at 04:00 the same date.
        {"2006/08/19 01:30:00", 24, true, 4, "2006/08/19 04:00:00"},
        {"2006/08/19 03:59:59", 24, true, 4, "2006/08/19 04:00:00"},
        {"2006/08/19 04:00:00", 24, true, 4, "2006/08/20 04:00:00"},
        {"2006/08/18 23:00:00", 24, true, 4, "2006/08/19 04:00:00"},
        {"2006/08/18 23:00:00", 24, true, 23, "2006/08/19 23:00:00"},
        {"2006/08/18 22:59:59", 24, true, 23, "2006/08/18 23:00:00"},
        // Weekly: that hour, seven of the person's days after the count's.
        {"2006/08/19 01:30:00", 168, true, 4, "2006/08/25 04:00:00"},
        {"2006/08/18 15:00:00", 168, true, 6, "2006/08/25 06:00:00"},
        // Hand-edited cycles cut to the person's day as well.
        {"2006/08/18 22:00:00", 5, true, 2, "2006/08/19 02:00:00"},
        // Across the end of a month and a year.
        {"2006/09/01 02:00:00", 24, true, 3, "2006/09/01 03:00:00"},
        {"2007/01/01 00:30:00", 24, true, 1, "2007/01/01 01:00:00"},
        // Untouched: the hourly cycle, every elapsed one.
        {"2006/08/19 01:30:00", 1, true, 4, "2006/08/19 02:00:00"},
        {"2006/08/19 01:30:00", 1, false, 4, "2006/08/19 02:30:00"},
        {"2006/08/19 01:30:00", 24, false, 4, "2006/08/20 01:30:00"},
        {"2006/08/19 01:30:00", 168, false, 4, "2006/08/26 01:30:00"},
        // An hour that is none counts as midnight.
        {"2006/08/19 01:30:00", 24, true, 24, "2006/08/20 00:00:00"},
        {"2006/08/19 01:30:00", 24, true, -1, "2006/08/20 00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.counted) + " cycle " + std::to_string(c.cycle) + " day from " +
                     std::to_string(c.dayStartHour));
        const RewardSlot slot = slotCountedAt(c.counted, c.cycle, c.periodic);
        const std::int64_t counted = DateTimeTextToMSecs(c.counted);
        const auto heldUntil = CycleHeldUntil(slot, counted, c.dayStartHour);
        ASSERT_TRUE(heldUntil.has_value());
        EXPECT_EQ(MSecsToDateTimeText(*heldUntil), c.reopens);
        EXPECT_FALSE(IsCycleOpenAt(slot, *heldUntil - 1000, c.dayStartHour));
        EXPECT_TRUE(IsCycleOpenAt(slot, *heldUntil, c.dayStartHour));
        EXPECT_TRUE(CanUndoAt(slot, *heldUntil - 1000, c.dayStartHour));
        EXPECT_FALSE(CanUndoAt(slot, *heldUntil, c.dayStartHour));
    }
}
