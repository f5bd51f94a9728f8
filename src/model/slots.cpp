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
        if (i != changed && twin.registered() && SameSectionName(twin.name, source.name)) {
            // The name keeps its own spelling; everything the section holds is shared.
            const std::string name = twin.name;
            twin = source;
            twin.name = name;
        }
    }
}

void ClearSlotIn(RewardSlots& slots, Settings& settings, int index) {
    settings.actionNames.at(index) = "";
    RewardSlot& slot = slots.at(index);
    slot.name.clear();
    slot.registeredAt.clear();
    slot.goalMessage.clear();
    slot.pointsPerCount = 1;
    slot.goal = 1000;
    slot.points = 0;
    slot.lastCountAt.clear();
    slot.cycleHours = 0;
    slot.calendarCycle = true;
    slot.goalAtLeast = true;
    slot.remindAt.clear();
    slot.remindDays.clear();
}
