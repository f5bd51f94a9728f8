/*
 * Moves the reward slots between memory and the INI file. A slot's name is a key of the settings
 * section, while its other values sit in a section called by that name, so names are read first
 * and lead to the rest. The functions taking a slot array work on any array; LoadSlots, SaveSlots
 * and ClearSlot apply them to SlotTable and need Settings to be created already.
 */
#include "store/slots.h"

#include <algorithm>

#include "common/ini_file.h"
#include "store/app_files.h"

RewardSlots SlotTable;

const char* const DefaultGoalMessage = "Plaudexは……";

void LoadSlotsFrom(RewardSlots& slots, const TOption& settings, const std::string& iniFile) {
    TIniFile2 ini(iniFile);
    LoadSlotsFrom(slots, settings, ini);
}

void LoadSlotsFrom(RewardSlots& slots, const TOption& settings, TIniFile2& ini) {
    for (int i = 0; i < SlotCount; ++i) {
        slots[i].Name = settings.GetPlaudexName(i);
    }
    for (RewardSlot& slot : slots) {
        // A free slot has no section to read; its other fields keep what they held before.
        if (!slot.registered()) {
            continue;
        }
        const std::string& s = slot.Name;
        slot.ResistPlaudexDateTime = ini.ReadString(s, "ResistPlaudexDateTime", "");
        slot.GoalMessage = ini.ReadString(s, "GoalMessage", DefaultGoalMessage);
        // These defaults stand in for missing keys and differ from the zeros of a new RewardSlot.
        slot.Point = ini.ReadInteger(s, "Point", 1);
        slot.Goal = ini.ReadInteger(s, "Goal", 1000);
        slot.NowPoint = ini.ReadInteger(s, "NowPoint", 0);
        slot.LastPointUpDateTime = ini.ReadString(s, "LastPointUpDateTime", "");
        slot.Cycle = ini.ReadInteger(s, "Cycle", 24);
        slot.CyclePattern = ReadBoolAsInt(ini, s, "CyclePattern", true);
        slot.Equal = ReadBoolAsInt(ini, s, "Equal", true);
    }
}

// Slots sharing a section write it in index order, so the last one's values stand; ShareSection
// keeps them equal beforehand. The section of a freed slot is not removed here.
void WriteSlotsTo(TIniFile2& ini, const RewardSlots& slots) {
    for (const RewardSlot& slot : slots) {
        if (!slot.registered()) {
            continue;
        }
        const std::string& s = slot.Name;
        ini.WriteString(s, "ResistPlaudexDateTime", slot.ResistPlaudexDateTime);
        ini.WriteString(s, "GoalMessage", slot.GoalMessage);
        ini.WriteInteger(s, "Point", slot.Point);
        ini.WriteInteger(s, "Goal", slot.Goal);
        ini.WriteInteger(s, "NowPoint", slot.NowPoint);
        ini.WriteString(s, "LastPointUpDateTime", slot.LastPointUpDateTime);
        ini.WriteInteger(s, "Cycle", slot.Cycle);
        WriteBoolIfChanged(ini, s, "CyclePattern", slot.CyclePattern);
        WriteBoolIfChanged(ini, s, "Equal", slot.Equal);
    }
}

void SaveSlotsTo(const RewardSlots& slots, const std::string& iniFile) {
    EnsureParentFolder(iniFile);
    TIniFile2 ini(iniFile);
    WriteSlotsTo(ini, slots);
    ini.UpdateFile();
}

bool SameSectionName(const std::string& a, const std::string& b) {
    // UTF-8 bytes of non-ASCII characters are all 0x80 or above, so folding ASCII
    // letters byte by byte is safe here.
    const auto fold = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    // With both ends given, names of different length compare unequal: "Run" matches "RUN" but not
    // "Runs".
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
            // The assignment copies the name too, hence the saved copy: after slot 2 "Run"
            // changes, slot 5 "RUN" takes its points and goal but stays "RUN".
            twin = source;
            twin.Name = name;
        }
    }
}

void ClearSlotIn(RewardSlots& slots, TOption& settings, int index) {
    // The name is held twice; were it left in the settings, the next load would register the slot
    // again. A bad index throws here, before the slot is touched.
    settings.SetPlaudexName(index, "");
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

void LoadSlots() {
    LoadSlotsFrom(SlotTable, *Settings, Settings->GetIniFileName());
}

void SaveSlots(TIniFile2& ini) {
    WriteSlotsTo(ini, SlotTable);
}

void ClearSlot(int index) {
    ClearSlotIn(SlotTable, *Settings, index);
}
