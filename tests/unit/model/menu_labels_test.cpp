/*
 * Checks that the three label builders double each ampersand of a name but keep the single one
 * before the slot number.
 */
#include "model/menu_labels.h"

#include <gtest/gtest.h>

#include "base/language.h"

TEST(MenuLabels, ANamesAmpersandIsShownAsTextNotTakenForTheAccessKey) {
    // The expected points suffix is Japanese, so the language is set first.
    SetLanguage(Language::Japanese);
    const struct {
        const char* name;
        const char* menuLabel;
    } cases[] = {
        {"Walk", "&2: Walk"},
        {"R&D", "&2: R&&D"},
        {"&&", "&2: &&&&"},
        {"散歩 & 読書", "&2: 散歩 && 読書"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RewardSlot slot;
        slot.name = c.name;
        slot.pointsPerCount = 5;
        EXPECT_EQ(SlotMenuLabelOf(2, slot), c.menuLabel);
        EXPECT_EQ(RegisterMenuLabelOf(2, slot), c.menuLabel);
        EXPECT_EQ(SlotCountLabelOf(2, slot), std::string(c.menuLabel) + "　5点");
    }
}
