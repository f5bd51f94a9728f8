#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "behaviour/program_fixture.h"

namespace {

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;

// Walk: daily on the calendar, last counted at `lastCount`, with `extra` keys of its own;
// `settings` go into [plaudex].
std::string walkFile(const std::string& lastCount, const std::string& settings = "",
                     const std::string& extra = "") {
    return "[plaudex]\r\nPlaudex00=Walk\r\n" + settings +
           "[Walk]\r\nPoint=2\r\nGoal=100\r\nNowPoint=5\r\nCycle=24\r\nCyclePattern=1\r\n"
           "LastPointUpDateTime=" +
           lastCount + "\r\n" + extra;
}

}  // namespace

class DayStartTest : public ProgramTest {
protected:
    void startWith(const std::string& ini) {
        writeBytes(iniPath(), ini);
        start();
    }
    // The day start items shown checked in the management menu, by caption.
    std::vector<std::string> checkedDayStarts() {
        choose(TrayPress::Right, {""});
        std::vector<std::string> checked;
        for (const MenuItemView& item : lastMenu().items) {
            if (item.name.rfind("dayStart", 0) == 0 && item.name != "dayStartMenu" &&
                item.visible && item.checked) {
                checked.push_back(item.caption);
            }
        }
        return checked;
    }
    bool countEnabled() {
        choose(TrayPress::Left, {""});
        const MenuView menu = lastMenu();
        const MenuItemView* item = menu.find("countItem0");
        return item != nullptr && item->enabled;
    }
};

TEST_F(DayStartTest, TheMenuOffersMidnightToSixAndTheFileGetsTheKeyOnlyOnceChosen) {
    startWith(walkFile("2006/08/17 20:00:00", "ClickHistory=1\r\n"));
    choose(TrayPress::Right, {""});
    const MenuView menu = lastMenu();
    for (int hour = 0; hour <= 6; ++hour) {
        const MenuItemView* item = menu.find("dayStartItem" + std::to_string(hour));
        ASSERT_NE(item, nullptr) << hour;
        EXPECT_EQ(item->caption, "&" + std::to_string(hour) + ":00");
        EXPECT_EQ(item->depth, 2);
    }
    EXPECT_EQ(menu.find("dayStartMenu")->caption, "一日の始まり(&D)");
    EXPECT_FALSE(menu.find("dayStartOtherItem")->visible);
    EXPECT_EQ(checkedDayStarts(), std::vector<std::string>{"&0:00"});

    count(0);
    restart();
    EXPECT_EQ(ini().find("DayStartHour"), std::string::npos) << "not chosen, not written";

    choose(TrayPress::Right, {"dayStartItem4"});
    EXPECT_LT(ini().find("\r\nDayStartHour=4\r\n"), ini().find("[Walk]")) << ini();
    EXPECT_EQ(checkedDayStarts(), std::vector<std::string>{"&4:00"});
    restart();
    EXPECT_EQ(checkedDayStarts(), std::vector<std::string>{"&4:00"});
    choose(TrayPress::Right, {"dayStartItem0"});
    EXPECT_NE(ini().find("DayStartHour=0\r\n"), std::string::npos);
    EXPECT_TRUE(backend.boxes.empty());
}

// A hand-edited value: a later hour is shown as it is used, anything else as midnight,
// and the bytes stay until the person chooses.
TEST_F(DayStartTest, AHandEditedHourShowsAsItIsUsedAndKeepsItsBytes) {
    struct Row {
        const char* value;
        std::vector<std::string> checked;
    } const rows[] = {
        {"9", {"9:00"}},   {"23", {"23:00"}},  {"24", {"&0:00"}},
        {"-1", {"&0:00"}}, {"abc", {"&0:00"}}, {"", {"&0:00"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        const std::string key = std::string("DayStartHour=") + row.value + "\r\n";
        startWith(walkFile("2006/08/17 20:00:00", key));
        EXPECT_EQ(checkedDayStarts(), row.checked);
        count(0);
        EXPECT_NE(ini().find(key), std::string::npos) << ini();
        exitProgram();
        newProcess();
    }
}

// Whether Walk may be counted, by when it was last counted, the clock and the day start.
TEST_F(DayStartTest, ACountAfterMidnightBelongsToTheDayBeforeUntilTheDayStarts) {
    struct Row {
        const char* lastCount;
        LocalTime now;
        const char* dayStart;
        bool open;
    } const rows[] = {
        // Counted in the evening, then again at 01:30.
        {"2006/08/17 22:00:00", {2006, 8, 18, 1, 30, 0, 0}, "", true},
        {"2006/08/17 22:00:00", {2006, 8, 18, 1, 30, 0, 0}, "DayStartHour=4\r\n", false},
        {"2006/08/17 22:00:00", {2006, 8, 18, 4, 0, 0, 0}, "DayStartHour=4\r\n", true},
        // Counted at 01:30 for the evening before, then the next morning.
        {"2006/08/18 01:30:00", {2006, 8, 18, 9, 5, 3, 0}, "", false},
        {"2006/08/18 01:30:00", {2006, 8, 18, 9, 5, 3, 0}, "DayStartHour=4\r\n", true},
        {"2006/08/18 01:30:00", {2006, 8, 18, 3, 59, 59, 0}, "DayStartHour=4\r\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.lastCount) + " " + row.dayStart);
        clock.set(row.now);
        startWith(walkFile(row.lastCount, row.dayStart));
        EXPECT_EQ(countEnabled(), row.open);
        const Reply reply = request("count", "Walk");
        EXPECT_EQ(reply.exitCode == 0, row.open) << reply.out << reply.err;
        exitProgram();
        newProcess();
    }
}

// Reminded at 00:30: with the day starting at midnight the reminder is a new day's, with
// 04:00 it is still the evening's, and a notice of that evening stays until 04:00.
TEST_F(DayStartTest, AReminderAfterMidnightKeepsTheEveningsCountAndLeavesAtTheDayStart) {
    struct Row {
        const char* lastCount;
        const char* dayStart;
        bool shown;
    } const rows[] = {
        {"2006/08/17 22:00:00", "", true},
        {"2006/08/17 22:00:00", "DayStartHour=4\r\n", false},
        {"2006/08/16 22:00:00", "DayStartHour=4\r\n", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.lastCount) + " " + row.dayStart);
        backend.shownNotices.clear();
        clock.set({2006, 8, 17, 23, 0, 0, 0});
        startWith(walkFile(row.lastCount, row.dayStart, "RemindAt=00:30\r\n"));
        passTime(2 * kHour);  // 01:00
        EXPECT_EQ(timesShown(0), row.shown ? 1 : 0);
        EXPECT_EQ(noticeOpen(0), row.shown);
        passTime(3 * kHour);  // 04:00 has passed
        EXPECT_EQ(noticeOpen(0), row.shown && row.dayStart[0] == '\0')
            << "a notice goes at its day's end, and only then";
        exitProgram();
        newProcess();
    }
}
