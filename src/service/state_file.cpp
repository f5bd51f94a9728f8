/*
 * Moves settings and reward slots between an INI batch and their records by walking key tables,
 * whose entries point at the member each key fills. One pair of templates serves both record
 * types: one reads a key into its field, the other gives the field's text. Settings must be loaded
 * before slots, because a slot takes its name from the settings and that name is also the section
 * its own keys are read from. A reminder value that cannot be parsed is reported on stderr but
 * stays in the slot as read.
 */
#include "service/state_file.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "base/number_text.h"
#include "model/remind_at.h"
#include "os/app_files.h"
#include "os/ini_file.h"

namespace {

// The file is read again after every outside change; a bad value is told once per run,
// not at each look.
void warnOnce(const std::string& warning) {
    // One lock covers both the lookup and the print, so two threads meeting the same warning print
    // it once. The whole text is the key: another bad value with a different text is told again.
    static std::mutex toldGuard;
    static std::set<std::string> told;
    const std::lock_guard<std::mutex> lock(toldGuard);
    if (told.insert(warning).second) {
        std::fprintf(stderr, "%s\n", warning.c_str());
    }
}

void warnOnceIfInvalid(const RewardSlot& slot) {
    if (ParseRemindAt(slot.remindAt).kind == RemindAtValue::Kind::Invalid) {
        warnOnce(InvalidRemindAtWarning(slot.name, slot.remindAt));
    }
    if (ParseRemindDays(slot.remindDays).kind == RemindDaysValue::Kind::Invalid) {
        warnOnce(InvalidRemindDaysWarning(slot.name, slot.remindDays));
    }
}

// The first member pointer that is set decides the field's type. An entry with none of the three
// belongs to the `names` array, where `at` throws on an index out of range.
template <typename Record>
void loadKey(Record& record, const IniKey<Record>& key, IniBatch& ini, const std::string& section) {
    const std::string name(key.name);
    if (key.text != nullptr) {
        record.*key.text =
            ini.ReadString(section, name, key.stockGoalMessage ? DefaultGoalMessage : "");
    } else if (key.number != nullptr) {
        record.*key.number = ini.ReadInteger(section, name, key.numberDefault);
    } else if (key.flag != nullptr) {
        record.*key.flag = ReadBoolAsInt(ini, section, name, key.flagDefault);
    } else {
        (record.*key.names).at(static_cast<std::size_t>(key.index)) =
            ini.ReadString(section, name, "");
    }
}

// Tests the pointers in the same order as loadKey, so a key's text comes from the field it was
// loaded into; a new kind of field needs a branch in both.
template <typename Record>
std::string keyText(const Record& record, const IniKey<Record>& key) {
    if (key.text != nullptr) {
        return record.*key.text;
    }
    if (key.number != nullptr) {
        return std::to_string(record.*key.number);
    }
    if (key.flag != nullptr) {
        return std::to_string(BoolToInt(record.*key.flag));
    }
    return (record.*key.names).at(static_cast<std::size_t>(key.index));
}

}  // namespace

void LoadSettingsFrom(Settings& settings, IniBatch& ini, const std::string& section) {
    for (const SettingsKey& key : SettingsKeys()) {
        loadKey(settings, key, ini, section);
    }
}

void LoadSlotsFrom(RewardSlots& slots, const Settings& settings, const std::string& iniFile) {
    IniBatch ini(iniFile);
    LoadSlotsFrom(slots, settings, ini);
}

void LoadSlotsFrom(RewardSlots& slots, const Settings& settings, IniBatch& ini) {
    for (int i = 0; i < SlotCount; ++i) {
        slots[i].name = settings.actionNames.at(i);
    }
    // Names are in place for all slots before this pass, since `slot.name` is the section read
    // here. A slot that is not registered is skipped and keeps its other fields as they were.
    for (RewardSlot& slot : slots) {
        if (!slot.registered()) {
            continue;
        }
        for (const ActionKey& key : ActionKeys()) {
            loadKey(slot, key, ini, slot.name);
        }
        warnOnceIfInvalid(slot);
    }
}

std::string KeyText(const Settings& record, const SettingsKey& key) {
    return keyText(record, key);
}

std::string KeyText(const RewardSlot& record, const ActionKey& key) {
    return keyText(record, key);
}
