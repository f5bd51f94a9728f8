/*
 * Builds the slots' menu captions, such as "&3: Run"; the ampersand makes the digit the item's
 * access key.
 */
#include "ui/menu_labels.h"

std::string SlotMenuLabelOf(int index, const RewardSlot& slot) {
    return "&" + std::to_string(index) + ": " + slot.Name;
}

std::string SlotCountLabelOf(int index, const RewardSlot& slot) {
    return SlotMenuLabelOf(index, slot) + "　" + std::to_string(slot.Point) + "点";
}

std::string ResistMenuLabelOf(int index, const RewardSlot& slot) {
    return SlotMenuLabelOf(index, slot);
}
