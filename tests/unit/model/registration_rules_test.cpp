/*
 * Checks the labels of taken and free slots, which names and messages a slot may take, and how
 * names are trimmed. RegistrationProblem answers with a text that is empty when there is no
 * objection; the tests look at whether there is one, not at its wording.
 */
#include "model/registration_rules.h"

#include <gtest/gtest.h>

#include "model/menu_labels.h"

TEST(MenuLabels, CaptionsOfRegisteredAndFreeSlots) {
    RewardSlot walk;
    walk.name = "Walk";
    walk.pointsPerCount = 5;
    EXPECT_EQ(SlotMenuLabelOf(2, walk), "&2: Walk");
    EXPECT_EQ(SlotCountLabelOf(2, walk), "&2: Walk　5点");
    EXPECT_EQ(RegisterMenuLabelOf(2, walk), "&2: Walk");
    // A free slot keeps its number and separator, so the label ends in a blank.
    EXPECT_EQ(RegisterMenuLabelOf(9, RewardSlot{}), "&9: ");
}

TEST(RegistrationRules, NamesTheIniFileCouldNotKeepApartAreRefused) {
    RewardSlots slots{};
    slots[1].name = "Walk";
    slots[4].name = "散歩";
    struct Case {
        std::string name;
        int index;
        bool allowed;
    };
    // Slots 1 and 4 are taken. The index is the slot being registered, and its own present name is
    // no clash.
    const Case cases[] = {
        {"Run", 0, true},
        {"", 0, true},
        {"Walk", 1, true},   // its own name
        {"WALK", 0, false},  // sections match without letter case
        {"散歩", 0, false},
        {"Ｗａｌｋ", 0, true},  // full-width letters are other names to the file
        {"a]b", 0, false},
        {"a\x7f", 0, false},
        {"line\nbreak", 0, false},
        {"\xF0\x9F\x98\x80", 0, false},  // not in CP932
        {"ソ", 0, true},
        {"\xE3\x80\x9C", 0, false},  // the wave dash comes back as a full-width tilde
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RegistrationProblem(c.name, "", c.index, slots).empty(), c.allowed);
    }
    for (const char* message : {"\xF0\x9F\x98\x80", "two\r\nlines", "\xC2\xA5" /* yen sign */}) {
        SCOPED_TRACE(message);
        EXPECT_FALSE(RegistrationProblem("Run", message, 0, slots).empty());
    }
    // Unlike a line break, a tab is accepted in a message.
    EXPECT_TRUE(RegistrationProblem("Run", "ケーキ！\t～", 0, slots).empty());
}

TEST(RegistrationRules, TrimsOnlyTheBlanksTheFileWouldDrop) {
    EXPECT_EQ(TrimName("  Run\t "), "Run");
    EXPECT_EQ(TrimName(" \t "), "");
    // Full-width blanks are part of the name and stay.
    EXPECT_EQ(TrimName("　散歩　"), "　散歩　");
}
