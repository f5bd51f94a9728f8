/*
 * Checks that the status lines, the status JSON, the standings and the tray tooltip agree on
 * whether an action can be counted and until when it is held. One daily action with one count is
 * read at different moments and with different start hours of the day, and each output is compared
 * with the same row.
 */
#include "model/status.h"

#include <gtest/gtest.h>
#include <string>

#include "base/date_time.h"
#include "model/tray_tooltip.h"

namespace {

// Walk: daily (calendar), counted at 01:30 on a Saturday after a late Friday.
RewardSlots walkCountedAt(const std::string& stamp) {
    RewardSlots slots;
    RewardSlot& walk = slots[0];
    walk.name = "Walk";
    walk.pointsPerCount = 2;
    walk.goal = 100;
    walk.points = 6;
    walk.cycleHours = 24;
    walk.calendarCycle = true;
    walk.lastCountAt = stamp;
    return slots;
}

}  // namespace

// "Held until" in --status, its JSON and the tooltip all come from the gate, with the
// day starting where the person's day starts.
TEST(Status, HeldUntilFollowsTheHourTheDayStarts) {
    // With the day from 0 the count belongs to Saturday and holds until Sunday 00:00; with the day
    // from 4 it is still Friday's, so the action opens at 04:00 on Saturday.
    const RewardSlots slots = walkCountedAt("2006/08/19 01:30:00");
    const std::array<bool, SlotCount> paused{};
    const struct {
        int dayStartHour;
        const char* now;
        const char* line;
        const char* heldUntil;  // in the JSON; empty when open
        const char* tooltip;
    } cases[] = {
        {0, "2006/08/19 02:00:00", "0 Walk: 6 / 100 2006/08/20 00:00:00 までカウントできません\n",
         "\"heldUntil\":\"2006/08/20 00:00:00\"", "Walk 6/100（8/20 00:00 まで待ち）"},
        {4, "2006/08/19 02:00:00", "0 Walk: 6 / 100 2006/08/19 04:00:00 までカウントできません\n",
         "\"heldUntil\":\"2006/08/19 04:00:00\"", "Walk 6/100（04:00 まで待ち）"},
        {4, "2006/08/19 04:00:00", "0 Walk: 6 / 100 カウントできます\n", "\"heldUntil\":null",
         "Walk 6/100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dayStartHour) + " at " + c.now);
        const std::int64_t now = DateTimeTextToMSecs(c.now);
        EXPECT_EQ(StatusLines(slots, paused, now, c.dayStartHour), c.line);
        Settings settings;
        settings.dayStartHour = c.dayStartHour;
        const std::string json = StatusJson(slots, settings, paused, now);
        EXPECT_NE(json.find(c.heldUntil), std::string::npos) << json;
        // The row's JSON text decides what the other outputs must say, so each row states the hold
        // once.
        const bool held = std::string(c.heldUntil) != "\"heldUntil\":null";
        EXPECT_NE(json.find(held ? "\"canCount\":false,\"canUndo\":true"
                                 : "\"canCount\":true,\"canUndo\":false"),
                  std::string::npos)
            << json;
        const std::vector<ActionStanding> standings =
            StandingsAt(slots, paused, now, c.dayStartHour);
        ASSERT_EQ(standings.size(), 1u);
        EXPECT_EQ(standings[0].countable(), !held);
        // Takes heldUntil from the standings, so a wrong time there shows up in the tooltip text,
        // which leaves out the date when the hold ends the same day.
        TooltipAction action{"Walk", 6, 100, false, standings[0].heldUntil, std::nullopt};
        EXPECT_EQ(TrayTooltipText("Plaudex", {action}, now), std::string("Plaudex\n") + c.tooltip);
    }
}
