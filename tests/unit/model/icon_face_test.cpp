/*
 * Checks the plan made for the icon: a face, and the moment at which time alone will change it.
 * Each table row is turned into reward slots and pause flags, passed through StandingsAt and then
 * PlanIconFace, and compared on both results. The time to change matters as much as the face,
 * since a row can show the right number now and still name the wrong moment to look again. A last
 * test covers how a stored integer becomes a choice of what to show.
 */
#include "model/icon_face.h"

#include <array>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "model/status.h"

// Failures say what the face is.
void PrintTo(const IconFace& face, std::ostream* os) {
    // GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in the namespace of
    // IconFace; moved into the unnamed namespace below, it would no longer be picked up and
    // failures would lose this text.
    switch (face.kind) {
        case IconFace::Kind::Mark:
            *os << "the bare mark";
            break;
        case IconFace::Kind::OpenCount:
            *os << face.openCount << " open";
            break;
        case IconFace::Kind::Progress:
            *os << face.progressPerMille << "/1000" << (face.goalReached ? " at a goal" : "");
            break;
    }
}

namespace {

// The result is dereferenced unchecked, so every stamp in the table must be a readable one.
std::int64_t at(const char* stamp) {
    return *StampToMSecs(stamp);
}

// An action as the person registered it: points of its goal, how often it may be counted,
// when it was last counted.
struct Action {
    const char* name;
    int points = 0;
    int goal = 100;
    // Empty stands for never counted, so an action given by name alone is open.
    const char* lastCount = "";
    int cycleHours = 0;
    bool paused = false;
    // When false, reaching the goal is not enough and it has to be passed: 100 points of 100 then
    // give 999 per mille and no goal mark.
    bool goalAtLeast = true;
};

struct FaceCase {
    const char* what;
    IconShows shows;
    std::vector<Action> actions;
    const char* now;
    IconFace face;
    const char* changesAt;  // "" when only a change of the file changes the face
    int dayStartHour = 0;
};

// A default-constructed face must equal the bare mark; the rows without a number or bar rely on
// it.
const IconFace kMark{};

// Slots and pause flags are parallel arrays, so one index has to fill both. A row may hold at most
// SlotCount actions, because the indexing is unchecked. Slots beyond the row's actions keep their
// defaults and must not count as open.
IconFacePlan planFor(const FaceCase& c) {
    RewardSlots slots;
    std::array<bool, SlotCount> paused{};
    for (std::size_t n = 0; n < c.actions.size(); ++n) {
        const Action& a = c.actions[n];
        RewardSlot& slot = slots[n];
        slot.name = a.name;
        slot.pointsPerCount = 1;
        slot.points = a.points;
        slot.goal = a.goal;
        slot.goalAtLeast = a.goalAtLeast;
        slot.lastCountAt = a.lastCount;
        slot.cycleHours = a.cycleHours;
        slot.calendarCycle = true;
        paused[n] = a.paused;
    }
    // The same now and day start go to both calls; with different ones the standings and the time
    // of change would describe different days.
    const std::int64_t now = at(c.now);
    return PlanIconFace(c.shows, slots, StandingsAt(slots, paused, now, c.dayStartHour), now,
                        c.dayStartHour);
}

}  // namespace

// Which number or fill the icon shows, and when time alone changes it, for actions
// counted at given times.
TEST(IconFace, ShowsWhatIsStillOpenTodayOrTheWayToTheNearestGoal) {
    const auto O = IconShows::OpenToday;
    const auto P = IconShows::Progress;
    // Worked numbers: 2 of 3 points is 2000 / 3 = 666, which beats 30 of 100 at 300. With a day
    // start of 4, the day at 10:05 began at 04:00, so a count at 02:00 lies before it and the
    // action is open. A weekly count on 12 December at 15:00 reopens at midnight seven days on, 19
    // December.
    const FaceCase cases[] = {
        {"nothing chosen: the bare mark, whatever the actions",
         IconShows::Nothing,
         {{"Walk"}},
         "2026/12/14 10:05:00",
         kMark,
         ""},
        {"no action: no number", O, {}, "2026/12/14 10:05:00", kMark, ""},
        {"counted today, paused, or still open: only the open ones count, and the one counted "
         "today opens again when the next day starts",
         O,
         {{"Walk", 5, 100, "2026/12/14 08:00:00"},
          {"Read"},
          {"Gym", 0, 100, "", 0, true},
          {"Tea", 0, 100, "2026/12/13 21:00:00"}},
         "2026/12/14 10:05:00",
         IconFace::OpenCountOf(2),
         "2026/12/15 00:00:00"},
        {"all counted today: no number until tomorrow",
         O,
         {{"Walk", 5, 100, "2026/12/14 00:00:00"}},
         "2026/12/14 23:59:59",
         kMark,
         "2026/12/15 00:00:00"},
        {"a paused action never opens by itself",
         O,
         {{"Walk", 0, 100, "", 0, true}},
         "2026/12/14 10:05:00",
         kMark,
         ""},
        {"a weekly action held from a count two days ago opens when its cycle does",
         O,
         {{"Walk", 5, 100, "2026/12/12 15:00:00", 168}},
         "2026/12/14 10:05:00",
         kMark,
         "2026/12/19 00:00:00"},
        {"an hourly one counted this morning stays done for today, not only for the hour",
         O,
         {{"Walk", 5, 100, "2026/12/14 10:00:00", 1}},
         "2026/12/14 10:05:00",
         kMark,
         "2026/12/15 00:00:00"},
        {"the day starts at 04:00: a count at 02:00 was yesterday's",
         O,
         {{"Walk", 5, 100, "2026/12/14 02:00:00"}},
         "2026/12/14 10:05:00",
         IconFace::OpenCountOf(1),
         "",
         4},
        {"the day starts at 04:00: in the small hours a count of the evening still holds",
         O,
         {{"Walk", 5, 100, "2026/12/13 22:00:00"}},
         "2026/12/14 03:00:00",
         kMark,
         "2026/12/14 04:00:00",
         4},
        {"ten open: ten",
         O,
         {{"A"}, {"B"}, {"C"}, {"D"}, {"E"}, {"F"}, {"G"}, {"H"}, {"I"}, {"J"}},
         "2026/12/14 10:05:00",
         IconFace::OpenCountOf(10),
         ""},
        {"the largest share of a goal short of it, rounded down",
         P,
         {{"Walk", 30, 100}, {"Read", 2, 3}, {"Gym", 0, 5}},
         "2026/12/14 10:05:00",
         IconFace::ProgressOf(666),
         ""},
        {"one at its goal: full, with its mark, whatever the others",
         P,
         {{"Walk", 30, 100}, {"Read", 10, 10}},
         "2026/12/14 10:05:00",
         IconFace::ProgressOf(1000, true),
         ""},
        {"exactly at a goal that must be passed: nearly full, no mark",
         P,
         {{"Walk", 100, 100, "", 0, false, false}},
         "2026/12/14 10:05:00",
         IconFace::ProgressOf(999),
         ""},
        {"points below nothing or a goal of nothing (hand edits) make no way",
         P,
         {{"Walk", -5, 100}, {"Read", 0, 0, "", 0, false, false}},
         "2026/12/14 10:05:00",
         IconFace::ProgressOf(0),
         ""},
        {"no action: no bar", P, {}, "2026/12/14 10:05:00", kMark, ""},
    };
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const IconFacePlan plan = planFor(c);
        EXPECT_EQ(plan.face, c.face);
        // The streamed text is evaluated only when the expectation fails, that is when changesAt
        // holds a value, so the dereference never meets an empty one.
        if (*c.changesAt == '\0') {
            EXPECT_FALSE(plan.changesAt) << MSecsToDateTimeText(*plan.changesAt);
        } else {
            // ASSERT guards the dereference below, but it also leaves the test, so rows after a
            // failing one are not run.
            ASSERT_TRUE(plan.changesAt);
            EXPECT_EQ(MSecsToDateTimeText(*plan.changesAt), c.changesAt);
        }
    }
}

TEST(IconFace, AStoredChoiceNoneHasMeansNothing) {
    EXPECT_EQ(IconShowsOf(0), IconShows::Nothing);
    EXPECT_EQ(IconShowsOf(1), IconShows::OpenToday);
    EXPECT_EQ(IconShowsOf(2), IconShows::Progress);
    // Just above the range, just below it, and the largest 32-bit value: each must fall back to
    // Nothing.
    for (std::int32_t stored : {3, -1, 2147483647}) {
        EXPECT_EQ(IconShowsOf(stored), IconShows::Nothing) << stored;
    }
}
