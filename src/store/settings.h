#pragma once

#include <array>
#include <cstdint>
#include <string>

class TIniFile2;

// Each field has a virtual setter and getter, named after its INI key, that forward
// to the non-virtual pair doing the work; the virtual pairs stand in field order,
// setter first, so the accessors keep the order of the INI section.
#define PLAUDEX_SETTING(Type, ArgType, Name, member) \
public:                                              \
    virtual void Set##Name(ArgType value) {          \
        doSet##Name(value);                          \
    }                                                \
    virtual Type Get##Name() const {                 \
        return doGet##Name();                        \
    }                                                \
    void doSet##Name(ArgType value) {                \
        member = value;                              \
        m_changedSinceSave = true;                   \
    }                                                \
    Type doGet##Name() const {                       \
        return member;                               \
    }

inline constexpr int SlotCount = 10;

// The program's settings in memory: run statistics, the ten slot names and the two
// options. Knows nothing of files.
class TOption {
public:
    TOption();
    virtual ~TOption();

    // Back to the values of a first run.
    virtual void Clear();

    // Reads every settings key of `section` from the batch `ini`; missing or unreadable
    // keys give the defaults.
    void LoadFrom(TIniFile2& ini, const std::string& section);
    // What is set is on file: nothing is left to save.
    void MarkSaved() { m_changedSinceSave = false; }

    PLAUDEX_SETTING(std::string, const std::string&, InstallDateTime, m_installDateTime)
    PLAUDEX_SETTING(std::string, const std::string&, LastExeDateTime, m_lastExeDateTime)
    PLAUDEX_SETTING(std::string, const std::string&, LastExitDateTime, m_lastExitDateTime)
    PLAUDEX_SETTING(std::int32_t, std::int32_t, ExeCounter, m_exeCounter)
    PLAUDEX_SETTING(std::int32_t, std::int32_t, AllClickCounter, m_allClickCounter)
    PLAUDEX_SETTING(std::int32_t, std::int32_t, AllPointCounter, m_allPointCounter)
    PLAUDEX_SETTING(std::string, const std::string&, Plaudex00, m_plaudex[0])
    PLAUDEX_SETTING(std::string, const std::string&, Plaudex01, m_plaudex[1])
    PLAUDEX_SETTING(std::string, const std::string&, Plaudex02, m_plaudex[2])
    PLAUDEX_SETTING(std::string, const std::string&, Plaudex03, m_plaudex[3])
    PLAUDEX_SETTING(std::string, const std::string&, Plaudex04, m_plaudex[4])
    PLAUDEX_SETTING(std::string, const std::string&, Plaudex05, m_plaudex[5])
    PLAUDEX_SETTING(std::string, const std::string&, Plaudex06, m_plaudex[6])
    PLAUDEX_SETTING(std::string, const std::string&, Plaudex07, m_plaudex[7])
    PLAUDEX_SETTING(std::string, const std::string&, Plaudex08, m_plaudex[8])
    PLAUDEX_SETTING(std::string, const std::string&, Plaudex09, m_plaudex[9])
    PLAUDEX_SETTING(bool, bool, NowPointHide, m_nowPointHide)
    PLAUDEX_SETTING(bool, bool, ClickHistory, m_clickHistory)

public:
    // The name key of slot `index` through its own accessor (GetPlaudex00 for 0 ...).
    std::string GetPlaudexName(int index) const;
    void SetPlaudexName(int index, const std::string& name);

protected:
    // The non-virtual pair of the name keys, by index.
    void doSetPlaudexName(int index, const std::string& name) {
        m_plaudex.at(index) = name;
        m_changedSinceSave = true;
    }
    const std::string& doGetPlaudexName(int index) const { return m_plaudex.at(index); }

private:
    std::string m_installDateTime;
    std::string m_lastExeDateTime;
    std::string m_lastExitDateTime;
    std::int32_t m_exeCounter = 0;
    std::int32_t m_allClickCounter = 0;
    std::int32_t m_allPointCounter = 0;
    std::array<std::string, SlotCount> m_plaudex;
    bool m_nowPointHide = true;
    bool m_clickHistory = false;

protected:
    // Whether a field was set since the last successful Save, so that destroying the
    // settings right after the shutdown saved them reads the file no second time.
    bool m_changedSinceSave = true;
};

// The settings bound to the settings section of the INI file: loaded when created,
// saved when destroyed.
class TIniter : public TOption {
public:
    TIniter();
    // Saves what changed. A destructor cannot report, so the shutdown calls Save
    // itself first and destroys the object only after that succeeded, leaving the
    // destructor nothing to do; a failure here is only written to standard error.
    ~TIniter() override;

    void Clear() override;

    PLAUDEX_SETTING(std::string, const std::string&, IniFileName, m_iniFileName)
    PLAUDEX_SETTING(std::string, const std::string&, SectionName, m_sectionName)

public:
    // Derives the INI path and the section name from the executable's path.
    void InitFileNames();
    // Reads every settings key; missing or unreadable keys give the defaults.
    void Load();
    // Writes every key whose stored value differs, in one atomic commit. Throws
    // EIniFileException when the file cannot be written.
    void Save();
    // Writes every key whose stored value differs into the batch `ini`, which the
    // caller commits (with the slots' sections, as one action's changes).
    void WriteTo(TIniFile2& ini) const;

private:
    std::string m_iniFileName;
    std::string m_sectionName;
};

#undef PLAUDEX_SETTING

// The one settings object, from the start-up to the shutdown.
extern TIniter* Settings;
