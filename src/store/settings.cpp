/*
 * Keeps the settings in memory and carries them to and from the INI file. Creating a TIniter
 * resets the fields, derives the file path and section name and then loads, in that order, because
 * loading needs both. Every setter raises m_changedSinceSave, also while loading; MarkSaved lowers
 * it, and the destructor saves when it is still raised.
 */
#include "store/settings.h"

#include <cstdio>
#include <exception>

#include "common/ini_file.h"
#include "store/app_files.h"

TIniter* Settings = nullptr;

namespace {

using NameGetter = std::string (TOption::*)() const;
using NameSetter = void (TOption::*)(const std::string&);

// Both tables are indexed by slot number, so their entries must stay in slot order. A call through
// these member pointers is still virtual, so an accessor overridden in a derived class is the one
// that runs.
constexpr std::array<NameGetter, SlotCount> nameGetters = {
    &TOption::GetPlaudex00, &TOption::GetPlaudex01, &TOption::GetPlaudex02, &TOption::GetPlaudex03,
    &TOption::GetPlaudex04, &TOption::GetPlaudex05, &TOption::GetPlaudex06, &TOption::GetPlaudex07,
    &TOption::GetPlaudex08, &TOption::GetPlaudex09};
constexpr std::array<NameSetter, SlotCount> nameSetters = {
    &TOption::SetPlaudex00, &TOption::SetPlaudex01, &TOption::SetPlaudex02, &TOption::SetPlaudex03,
    &TOption::SetPlaudex04, &TOption::SetPlaudex05, &TOption::SetPlaudex06, &TOption::SetPlaudex07,
    &TOption::SetPlaudex08, &TOption::SetPlaudex09};

// The zero is fixed and the index supplies one digit: slot 3 gives "Plaudex03". This holds for 0
// to 9 only; 10 would give "Plaudex010".
std::string nameKey(int index) {
    return "Plaudex0" + std::to_string(index);
}

}  // namespace

TOption::TOption() {
    TOption::Clear();
}

TOption::~TOption() = default;

void TOption::Clear() {
    m_installDateTime.clear();
    m_lastExeDateTime.clear();
    m_lastExitDateTime.clear();
    m_exeCounter = 0;
    m_allClickCounter = 0;
    m_allPointCounter = 0;
    for (auto& name : m_plaudex) {
        name.clear();
    }
    m_nowPointHide = true;
    m_clickHistory = false;
    // A reset counts as a change, so the cleared values reach the file at the next save.
    m_changedSinceSave = true;
}

std::string TOption::GetPlaudexName(int index) const {
    // at() throws std::out_of_range for an index outside 0 to 9.
    return (this->*nameGetters.at(index))();
}

void TOption::SetPlaudexName(int index, const std::string& name) {
    (this->*nameSetters.at(index))(name);
}

TIniter::TIniter() {
    TOption::Clear();
    InitFileNames();
    Load();
}

TIniter::~TIniter() {
    if (!m_changedSinceSave) {
        return;
    }
    // An exception leaving a destructor would end the program, so it stops here.
    try {
        Save();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plaudex: settings not saved: %s\n", e.what());
    }
}

void TIniter::Clear() {
    TOption::Clear();
    InitFileNames();
}

void TIniter::InitFileNames() {
    const AppFiles files = CurrentAppFiles();
    doSetIniFileName(files.iniFileName);
    doSetSectionName(files.sectionName);
}

void TIniter::Load() {
    TIniFile2 ini(m_iniFileName);
    LoadFrom(ini, m_sectionName);
}

void TOption::LoadFrom(TIniFile2& ini, const std::string& s) {
    doSetInstallDateTime(ini.ReadString(s, "InstallDateTime", ""));
    doSetLastExeDateTime(ini.ReadString(s, "LastExeDateTime", ""));
    doSetLastExitDateTime(ini.ReadString(s, "LastExitDateTime", ""));
    doSetExeCounter(ini.ReadInteger(s, "ExeCounter", 0));
    doSetAllClickCounter(ini.ReadInteger(s, "AllClickCounter", 0));
    doSetAllPointCounter(ini.ReadInteger(s, "AllPointCounter", 0));
    for (int i = 0; i < SlotCount; ++i) {
        doSetPlaudexName(i, ini.ReadString(s, nameKey(i), ""));
    }
    doSetNowPointHide(ReadBoolAsInt(ini, s, "NowPointHide", true));
    doSetClickHistory(ReadBoolAsInt(ini, s, "ClickHistory", false));
}

// The order matters: the folder must exist before the commit, and MarkSaved comes last, so when
// UpdateFile throws, the changes still count as unsaved.
void TIniter::Save() {
    EnsureParentFolder(m_iniFileName);
    TIniFile2 ini(m_iniFileName);
    WriteTo(ini);
    ini.UpdateFile();
    MarkSaved();
}

// Leaves m_changedSinceSave alone, since nothing is on file until the caller commits the batch.
void TIniter::WriteTo(TIniFile2& ini) const {
    const std::string& s = m_sectionName;
    WriteStringIfChanged(ini, s, "InstallDateTime", doGetInstallDateTime());
    WriteStringIfChanged(ini, s, "LastExeDateTime", doGetLastExeDateTime());
    WriteStringIfChanged(ini, s, "LastExitDateTime", doGetLastExitDateTime());
    WriteIntegerIfChanged(ini, s, "ExeCounter", doGetExeCounter());
    WriteIntegerIfChanged(ini, s, "AllClickCounter", doGetAllClickCounter());
    WriteIntegerIfChanged(ini, s, "AllPointCounter", doGetAllPointCounter());
    for (int i = 0; i < SlotCount; ++i) {
        WriteStringIfChanged(ini, s, nameKey(i), doGetPlaudexName(i));
    }
    WriteBoolIfChanged(ini, s, "NowPointHide", doGetNowPointHide());
    WriteBoolIfChanged(ini, s, "ClickHistory", doGetClickHistory());
}
