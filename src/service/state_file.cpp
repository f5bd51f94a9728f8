/*
 * Maps the settings and the action slots to INI keys and back through an IniBatch. Loading has a
 * fixed order: LoadSettingsFrom takes the action names from the settings section, then
 * LoadSlotsFrom uses each name as the section holding that slot's values. Writing is split the
 * same way, so a renamed action needs both WriteSettingsTo, for the name, and WriteSlotsTo, for
 * its section. Of the functions here only SaveSlotsTo calls UpdateFile; the other writers leave
 * that to the owner of the batch.
 */
#include "service/state_file.h"

#include <cstdio>
#include <mutex>
#include <set>

#include "model/remind_at.h"
#include "os/app_files.h"
#include "os/ini_file.h"

namespace {

// The position in this table is the slot index, so reordering it would load the stored actions
// into other slots.
constexpr std::string_view kActionNameKeys[SlotCount] = {
    "Plaudex00", "Plaudex01", "Plaudex02", "Plaudex03", "Plaudex04",
    "Plaudex05", "Plaudex06", "Plaudex07", "Plaudex08", "Plaudex09"};

// The file is read again after every outside change; a bad value is told once per run,
// not at each look.
void warnOnceIfInvalid(const std::string& section, const std::string& value) {
    if (ParseRemindAt(value).kind != RemindAtValue::Kind::Invalid) {
        return;
    }
    // The statics live as long as the process. The lock is held through the print, so two threads
    // meeting the same bad value give one line.
    static std::mutex toldGuard;
    static std::set<std::string> told;
    const std::lock_guard<std::mutex> lock(toldGuard);
    // insert reports true only for a new pair. The newline keeps the parts apart: section "ab"
    // with value "c" is not mistaken for section "a" with value "bc".
    if (told.insert(section + '\n' + value).second) {
        std::fprintf(stderr, "%s\n", InvalidRemindAtWarning(section, value).c_str());
    }
}

}  // namespace

// The index is not checked; it must lie between 0 and SlotCount - 1.
std::string_view ActionNameKey(int index) {
    return kActionNameKeys[static_cast<std::size_t>(index)];
}

void LoadSettingsFrom(Settings& settings, IniBatch& ini, const std::string& s) {
    settings.installedAt = ini.ReadString(s, "InstallDateTime", "");
    settings.lastStartedAt = ini.ReadString(s, "LastExeDateTime", "");
    settings.lastExitedAt = ini.ReadString(s, "LastExitDateTime", "");
    settings.startCount = ini.ReadInteger(s, "ExeCounter", 0);
    settings.allClickCount = ini.ReadInteger(s, "AllClickCounter", 0);
    settings.allPointCount = ini.ReadInteger(s, "AllPointCounter", 0);
    for (int i = 0; i < SlotCount; ++i) {
        settings.actionNames.at(i) = ini.ReadString(s, std::string(ActionNameKey(i)), "");
    }
    // The value goes into showCountStatus uninverted, whatever the key's name suggests, and
    // WriteSettingsTo stores it the same way. Inverting on one side only would flip the setting
    // with each save and load.
    settings.showCountStatus = ReadBoolAsInt(ini, s, "NowPointHide", true);
    settings.clickHistory = ReadBoolAsInt(ini, s, "ClickHistory", false);
}

void WriteSettingsTo(IniBatch& ini, const std::string& s, const Settings& settings) {
    WriteStringIfChanged(ini, s, "InstallDateTime", settings.installedAt);
    WriteStringIfChanged(ini, s, "LastExeDateTime", settings.lastStartedAt);
    WriteStringIfChanged(ini, s, "LastExitDateTime", settings.lastExitedAt);
    WriteIntegerIfChanged(ini, s, "ExeCounter", settings.startCount);
    WriteIntegerIfChanged(ini, s, "AllClickCounter", settings.allClickCount);
    WriteIntegerIfChanged(ini, s, "AllPointCounter", settings.allPointCount);
    for (int i = 0; i < SlotCount; ++i) {
        WriteStringIfChanged(ini, s, std::string(ActionNameKey(i)), settings.actionNames.at(i));
    }
    WriteBoolIfChanged(ini, s, "NowPointHide", settings.showCountStatus);
    WriteBoolIfChanged(ini, s, "ClickHistory", settings.clickHistory);
}

void LoadSlotsFrom(RewardSlots& slots, const Settings& settings, const std::string& iniFile) {
    IniBatch ini(iniFile);
    LoadSlotsFrom(slots, settings, ini);
}

void LoadSlotsFrom(RewardSlots& slots, const Settings& settings, IniBatch& ini) {
    // Every name is copied, empty ones too, so a slot whose action is gone loses its old name. The
    // loop below then skips unregistered slots and leaves their other fields as they were.
    for (int i = 0; i < SlotCount; ++i) {
        slots[i].name = settings.actionNames.at(i);
    }
    for (RewardSlot& slot : slots) {
        if (!slot.registered()) {
            continue;
        }
        // The action's name is itself the section name. If that section is missing, the slot still
        // loads from the defaults below: 0 points, 1 per count, a goal of 1000 and a 24 hour
        // cycle.
        const std::string& s = slot.name;
        slot.registeredAt = ini.ReadString(s, "ResistPlaudexDateTime", "");
        slot.goalMessage = ini.ReadString(s, "GoalMessage", DefaultGoalMessage);
        slot.pointsPerCount = ini.ReadInteger(s, "Point", 1);
        slot.goal = ini.ReadInteger(s, "Goal", 1000);
        slot.points = ini.ReadInteger(s, "NowPoint", 0);
        slot.lastCountAt = ini.ReadString(s, "LastPointUpDateTime", "");
        slot.cycleHours = ini.ReadInteger(s, "Cycle", 24);
        slot.calendarCycle = ReadBoolAsInt(ini, s, "CyclePattern", true);
        slot.goalAtLeast = ReadBoolAsInt(ini, s, "Equal", true);
        slot.remindAt = ini.ReadString(s, "RemindAt", "");
        warnOnceIfInvalid(s, slot.remindAt);
    }
}

// Unregistered slots are passed over, so nothing is written for them and nothing of an old section
// is erased here.
void WriteSlotsTo(IniBatch& ini, const RewardSlots& slots) {
    for (const RewardSlot& slot : slots) {
        if (!slot.registered()) {
            continue;
        }
        const std::string& s = slot.name;
        ini.WriteString(s, "ResistPlaudexDateTime", slot.registeredAt);
        ini.WriteString(s, "GoalMessage", slot.goalMessage);
        ini.WriteInteger(s, "Point", slot.pointsPerCount);
        ini.WriteInteger(s, "Goal", slot.goal);
        ini.WriteInteger(s, "NowPoint", slot.points);
        ini.WriteString(s, "LastPointUpDateTime", slot.lastCountAt);
        ini.WriteInteger(s, "Cycle", slot.cycleHours);
        WriteBoolIfChanged(ini, s, "CyclePattern", slot.calendarCycle);
        WriteBoolIfChanged(ini, s, "Equal", slot.goalAtLeast);
        // A slot without a reminder adds no RemindAt key to its section.
        if (!slot.remindAt.empty()) {
            WriteStringIfChanged(ini, s, "RemindAt", slot.remindAt);
        }
    }
}

void SaveSlotsTo(const RewardSlots& slots, const std::string& iniFile) {
    // The folder has to exist before the file is written. A folder that cannot be made is not
    // reported here; it shows when UpdateFile fails.
    EnsureParentFolder(iniFile);
    IniBatch ini(iniFile);
    WriteSlotsTo(ini, slots);
    ini.UpdateFile();
}
