#pragma once

#include <string>

#include "model/slots.h"

// "&2: Walk" for slot 2 named Walk.
std::string SlotMenuLabelOf(int index, const RewardSlot& slot);
// "&2: Walk　5点": the points one count adds, after an ideographic space.
std::string SlotCountLabelOf(int index, const RewardSlot& slot);
// "&2: Walk", or "&2: " for a free slot.
std::string RegisterMenuLabelOf(int index, const RewardSlot& slot);
