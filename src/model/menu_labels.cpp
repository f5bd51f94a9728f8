#include "model/menu_labels.h"

#include "base/language.h"

namespace {

// A "&" in a name is text, not the item's access key: every menu shows "&&" as one "&".
std::string asCaptionText(const std::string& name) {
    std::string text;
    for (const char c : name) {
        text += c;
        if (c == '&') {
            text += '&';
        }
    }
    return text;
}

}  // namespace

std::string SlotMenuLabelOf(int index, const RewardSlot& slot) {
    return "&" + std::to_string(index) + ": " + asCaptionText(slot.name);
}

std::string SlotCountLabelOf(int index, const RewardSlot& slot) {
    // The points after an ideographic space: "&2: Walk　5点".
    return SlotMenuLabelOf(index, slot) + TrFormat("　%s点", {std::to_string(slot.pointsPerCount)});
}

std::string RegisterMenuLabelOf(int index, const RewardSlot& slot) {
    return SlotMenuLabelOf(index, slot);
}
