#include "service/state_file.h"

#include "os/app_files.h"
#include "os/ini_file.h"

namespace {

std::string nameKey(int index) {
    return "Plaudex0" + std::to_string(index);
}

}  // namespace

void LoadSettingsFrom(Settings& settings, TIniFile2& ini, const std::string& s) {
    settings.installedAt = ini.ReadString(s, "InstallDateTime", "");
    settings.lastStartedAt = ini.ReadString(s, "LastExeDateTime", "");
    settings.lastExitedAt = ini.ReadString(s, "LastExitDateTime", "");
    settings.startCount = ini.ReadInteger(s, "ExeCounter", 0);
    settings.allClickCount = ini.ReadInteger(s, "AllClickCounter", 0);
    settings.allPointCount = ini.ReadInteger(s, "AllPointCounter", 0);
    for (int i = 0; i < SlotCount; ++i) {
        settings.actionNames.at(i) = ini.ReadString(s, nameKey(i), "");
    }
    settings.showCountStatus = ReadBoolAsInt(ini, s, "NowPointHide", true);
    settings.clickHistory = ReadBoolAsInt(ini, s, "ClickHistory", false);
}

void WriteSettingsTo(TIniFile2& ini, const std::string& s, const Settings& settings) {
    WriteStringIfChanged(ini, s, "InstallDateTime", settings.installedAt);
    WriteStringIfChanged(ini, s, "LastExeDateTime", settings.lastStartedAt);
    WriteStringIfChanged(ini, s, "LastExitDateTime", settings.lastExitedAt);
    WriteIntegerIfChanged(ini, s, "ExeCounter", settings.startCount);
    WriteIntegerIfChanged(ini, s, "AllClickCounter", settings.allClickCount);
    WriteIntegerIfChanged(ini, s, "AllPointCounter", settings.allPointCount);
    for (int i = 0; i < SlotCount; ++i) {
        WriteStringIfChanged(ini, s, nameKey(i), settings.actionNames.at(i));
    }
    WriteBoolIfChanged(ini, s, "NowPointHide", settings.showCountStatus);
    WriteBoolIfChanged(ini, s, "ClickHistory", settings.clickHistory);
}

void LoadSlotsFrom(RewardSlots& slots, const Settings& settings, const std::string& iniFile) {
    TIniFile2 ini(iniFile);
    LoadSlotsFrom(slots, settings, ini);
}

void LoadSlotsFrom(RewardSlots& slots, const Settings& settings, TIniFile2& ini) {
    for (int i = 0; i < SlotCount; ++i) {
        slots[i].Name = settings.actionNames.at(i);
    }
    for (RewardSlot& slot : slots) {
        if (!slot.registered()) {
            continue;
        }
        const std::string& s = slot.Name;
        slot.ResistPlaudexDateTime = ini.ReadString(s, "ResistPlaudexDateTime", "");
        slot.GoalMessage = ini.ReadString(s, "GoalMessage", DefaultGoalMessage);
        slot.Point = ini.ReadInteger(s, "Point", 1);
        slot.Goal = ini.ReadInteger(s, "Goal", 1000);
        slot.NowPoint = ini.ReadInteger(s, "NowPoint", 0);
        slot.LastPointUpDateTime = ini.ReadString(s, "LastPointUpDateTime", "");
        slot.Cycle = ini.ReadInteger(s, "Cycle", 24);
        slot.CyclePattern = ReadBoolAsInt(ini, s, "CyclePattern", true);
        slot.Equal = ReadBoolAsInt(ini, s, "Equal", true);
    }
}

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
