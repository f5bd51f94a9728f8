/*
 * Checks how action slots are read from an INI file and written back. A slot's name is stored in
 * the main section, and that name is also the title of the section holding the slot's other
 * values. Some tests call LoadSlotsFrom directly with names built in memory, while those that save
 * go through the fixture's load-and-commit helper. Expected files are compared byte for byte where
 * untouched text has to survive.
 */
#include "model/slots.h"

#include <functional>
#include <gtest/gtest.h>

#include "service/ini_store.h"
#include "service/state_file.h"
#include "support/test_files.h"

class SlotsTest : public testing::Test {
protected:
    std::string iniPath() const { return m_dir.file("plaudex.ini"); }
    // Builds settings in memory, so a test can load slots without name keys in the file. An index
    // outside the array throws through at().
    Settings names(std::initializer_list<std::pair<int, std::string>> entries) {
        Settings option;
        for (const auto& [index, name] : entries) {
            option.actionNames.at(index) = name;
        }
        return option;
    }
    // Loads the file through the store, runs `change` on what it holds and saves that, as
    // the program does.
    void change(const std::function<void(Settings&, RewardSlots&)>& change) {
        Settings settings;
        RewardSlots slots{};
        IniStore store(settings, slots, iniPath(), "plaudex");
        // Loading comes first because Commit writes only what changed since the last read.
        store.Load();
        store.Commit([&] { change(settings, slots); });
    }
    TempDir m_dir;
};

TEST_F(SlotsTest, ANameWithoutASectionLoadsTheDefaultsAndSavesOnlyWhatChanges) {
    RewardSlots slots{};
    // No file has been written yet, so every value below is a default.
    LoadSlotsFrom(slots, names({{2, "散歩"}}), iniPath());
    const RewardSlot& s = slots[2];
    EXPECT_EQ(s.goalMessage, "Plaudexは……");
    EXPECT_EQ(s.pointsPerCount, 1);
    EXPECT_EQ(s.goal, 1000);
    EXPECT_EQ(s.points, 0);
    EXPECT_EQ(s.cycleHours, 24);
    EXPECT_TRUE(s.calendarCycle);
    EXPECT_TRUE(s.goalAtLeast);
    EXPECT_EQ(s.registeredAt, "");
    EXPECT_FALSE(slots[0].registered());
    EXPECT_EQ(slots[0].pointsPerCount, 0);  // free slots keep their zero values

    // The defaults are what the missing keys read as: only a change is written.
    writeBytes(iniPath(), sjis("[plaudex]\r\nPlaudex02=散歩\r\n"));
    change([](Settings&, RewardSlots& loaded) { loaded[2].points = 1; });
    EXPECT_EQ(readBytes(iniPath()),
              sjis("[plaudex]\r\nPlaudex02=散歩\r\n[散歩]\r\nNowPoint=1\r\n"));
}

TEST_F(SlotsTest, ClearedSlotsDifferFromLoadedDefaultsAndFreeTheirNameKey) {
    RewardSlots slots{};
    Settings option = names({{3, "Walk"}});
    LoadSlotsFrom(slots, option, iniPath());
    // Takes the settings too, because the name is held both in the slot and in actionNames.
    ClearSlotIn(slots, option, 3);
    EXPECT_FALSE(slots[3].registered());
    EXPECT_EQ(option.actionNames[3], "");
    EXPECT_EQ(slots[3].cycleHours, 0);
    EXPECT_EQ(slots[3].goalMessage, "");
    EXPECT_EQ(slots[3].pointsPerCount, 1);
    EXPECT_EQ(slots[3].goal, 1000);
    EXPECT_TRUE(slots[3].calendarCycle);
}

TEST_F(SlotsTest, SavingAChangeKeepsOtherSectionsAndOddButEqualValues) {
    // No slot is named Gone, yet its section has to survive the save.
    const std::string old = sjis(
        "[plaudex]\r\nPlaudex00=Walk\r\n"
        "[Gone]\r\nPoint=9\r\n"
        "[Walk]\r\nResistPlaudexDateTime=x\r\nGoalMessage=\r\nPoint=50\r\nGoal=1\r\nNowPoint=7\r\n"
        "LastPointUpDateTime=\r\nCycle=5\r\nCyclePattern=3\r\nEqual=1\r\n");
    writeBytes(iniPath(), old);
    RewardSlots slots{};
    LoadSlotsFrom(slots, names({{0, "Walk"}}), iniPath());
    EXPECT_EQ(slots[0].goalMessage, "");     // empty stays empty
    EXPECT_EQ(slots[0].pointsPerCount, 50);  // out of the form's range, kept
    EXPECT_EQ(slots[0].cycleHours, 5);
    EXPECT_TRUE(slots[0].calendarCycle);  // 3 reads as true
    change([](Settings&, RewardSlots& loaded) { loaded[0].goal = 2; });
    std::string expected = old;
    // The 8 bytes are "Goal=1" plus CR and LF; "GoalMessage=" does not match the search.
    expected.replace(expected.find("Goal=1\r\n"), 8, "Goal=2\r\n");
    EXPECT_EQ(readBytes(iniPath()), expected);
}

TEST_F(SlotsTest, SlotsSharingANameShareOneSectionAndTheHigherIndexWins) {
    // The two names differ only in case, which section lookup ignores, so 66 from slot 6 replaces
    // 11 from slot 1.
    writeBytes(iniPath(), "[plaudex]\r\nPlaudex01=Run\r\nPlaudex06=run\r\n");
    change([](Settings&, RewardSlots& slots) {
        slots[1].points = 11;
        slots[6].points = 66;
    });
    RewardSlots loaded{};
    LoadSlotsFrom(loaded, names({{1, "Run"}, {6, "run"}}), iniPath());
    EXPECT_EQ(loaded[1].points, 66);
    EXPECT_EQ(loaded[6].points, 66);
    const std::string bytes = readBytes(iniPath());
    // Adds two booleans: exactly one spelling of the section title may be absent, and either may
    // be the one kept.
    EXPECT_EQ(
        (bytes.find("[Run]") == std::string::npos) + (bytes.find("[run]") == std::string::npos), 1)
        << bytes;
}

TEST_F(SlotsTest, ANewSlotUnderADeletedOnesNameOverwritesEveryKey) {
    // No name key refers to Walk, so slot 0 loads as free and the old section is a leftover.
    writeBytes(iniPath(),
               sjis("[plaudex]\r\n[Walk]\r\nGoalMessage=old\r\nPoint=9\r\nNowPoint=90\r\n"
                    "CyclePattern=0\r\nEqual=0\r\nLastPointUpDateTime=2006/01/01 00:00:00\r\n"));
    change([](Settings& settings, RewardSlots& slots) {
        ClearSlotIn(slots, settings, 0);
        slots[0].name = "Walk";
        settings.actionNames[0] = "Walk";
    });
    RewardSlots loaded{};
    LoadSlotsFrom(loaded, names({{0, "Walk"}}), iniPath());
    // An empty message proves the key was written as empty: "old" is gone, and a missing key would
    // have read as the default text.
    EXPECT_EQ(loaded[0].goalMessage, "");
    EXPECT_EQ(loaded[0].pointsPerCount, 1);
    EXPECT_EQ(loaded[0].points, 0);
    EXPECT_EQ(loaded[0].lastCountAt, "");
    EXPECT_TRUE(loaded[0].calendarCycle);
    EXPECT_TRUE(loaded[0].goalAtLeast);
}
