#include "model/slots.h"

#include <algorithm>

const char* const DefaultGoalMessage = "Plaudexは……";

bool SameSectionName(const std::string& a, const std::string& b) {
    // UTF-8 bytes of non-ASCII characters are all 0x80 or above, so folding ASCII
    // letters byte by byte is safe here.
    const auto fold = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return fold(x) == fold(y); });
}

void ShareSection(RewardSlots& slots, int changed) {
    const RewardSlot& source = slots.at(changed);
    if (!source.registered()) {
        return;
    }
    for (int i = 0; i < SlotCount; ++i) {
        RewardSlot& twin = slots[i];
        if (i != changed && twin.registered() && SameSectionName(twin.Name, source.Name)) {
            // The name keeps its own spelling; everything the section holds is shared.
            const std::string name = twin.Name;
            twin = source;
            twin.Name = name;
        }
    }
}

void ClearSlotIn(RewardSlots& slots, Settings& settings, int index) {
    settings.actionNames.at(index) = "";
    RewardSlot& slot = slots.at(index);
    slot.Name.clear();
    slot.ResistPlaudexDateTime.clear();
    slot.GoalMessage.clear();
    slot.Point = 1;
    slot.Goal = 1000;
    slot.NowPoint = 0;
    slot.LastPointUpDateTime.clear();
    slot.Cycle = 0;
    slot.CyclePattern = true;
    slot.Equal = true;
}
