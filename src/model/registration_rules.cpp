#include "model/registration_rules.h"

#include <algorithm>

#include "base/cp932.h"
#include "base/language.h"

namespace {

bool hasControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// Whether CP932 keeps the text exactly: some characters (the yen sign, the wave dash)
// are stored as others and would come back changed.
bool storableExactly(const std::string& text) {
    const auto bytes = cp932::encode(text);
    return bytes && cp932::decode(*bytes) == text;
}

bool hasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

std::string TrimName(const std::string& name) {
    const auto first = name.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return name.substr(first, name.find_last_not_of(" \t") - first + 1);
}

std::string RegistrationProblem(const std::string& name, const std::string& goalMessage, int index,
                                const RewardSlots& slots) {
    if (!storableExactly(name)) {
        return Tr("アクション名に保存できない文字が含まれています。");
    }
    if (!storableExactly(goalMessage)) {
        return Tr("メッセージに保存できない文字が含まれています。");
    }
    // One INI line holds the message; a line break would cut it.
    if (hasLineBreak(goalMessage)) {
        return Tr("メッセージに改行は使えません。");
    }
    if (hasControlCharacter(name)) {
        return Tr("アクション名に制御文字は使えません。");
    }
    if (name.find(']') != std::string::npos) {
        return Tr("アクション名に「]」は使えません。");
    }
    if (name.empty()) {
        return {};
    }
    // A slot keeps a name it already shares with another (a hand-edited file): the two
    // are one record then, and refusing would leave the slot uneditable.
    if (slots.at(index).registered() && SameSectionName(slots[index].name, name)) {
        return {};
    }
    for (int i = 0; i < SlotCount; ++i) {
        if (i != index && slots[i].registered() && SameSectionName(slots[i].name, name)) {
            return TrFormat("「%s」は %s 番に登録済みです。別の名前にしてください。",
                            {slots[i].name, std::to_string(i)});
        }
    }
    return {};
}

void ApplyRegistration(RewardSlots& slots, Settings& settings, int n, const RewardSlot& shown,
                       const RewardSlot& entered, const std::string& stamp) {
    RewardSlot& slot = slots.at(n);
    const bool all = !shown.registered() || !slot.registered();
    const auto take = [&](auto RewardSlot::*field) {
        if (all || entered.*field != shown.*field) {
            slot.*field = entered.*field;
        }
    };
    take(&RewardSlot::name);
    take(&RewardSlot::goalMessage);
    take(&RewardSlot::pointsPerCount);
    take(&RewardSlot::goal);
    take(&RewardSlot::cycleHours);
    take(&RewardSlot::calendarCycle);
    take(&RewardSlot::goalAtLeast);
    take(&RewardSlot::remindAt);
    take(&RewardSlot::remindDays);
    settings.actionNames.at(n) = slot.name;
    slot.registeredAt = stamp;
    ShareSection(slots, n);
}
