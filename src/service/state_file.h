#pragma once

#include <string>
#include <string_view>

#include "model/settings.h"
#include "model/slots.h"

class IniBatch;

// How the settings and the slots sit in the INI file: which keys, their defaults, and
// writes that leave a key alone when the file already reads so.

// The settings key that names the action of slot `index` (0 to 9): Plaudex00 … Plaudex09.
std::string_view ActionNameKey(int index);

// Reads every settings key of `section` from the batch `ini`; missing or unreadable keys
// give the defaults.
void LoadSettingsFrom(Settings& settings, IniBatch& ini, const std::string& section);
// Writes every settings key whose stored value differs into the batch `ini`.
void WriteSettingsTo(IniBatch& ini, const std::string& section, const Settings& settings);

// Fills `slots` from the name keys of `settings` and the slots' sections of `iniFile`.
void LoadSlotsFrom(RewardSlots& slots, const Settings& settings, const std::string& iniFile);
// The same from the batch `ini`.
void LoadSlotsFrom(RewardSlots& slots, const Settings& settings, IniBatch& ini);
// Writes the section of every registered slot into the batch `ini`.
void WriteSlotsTo(IniBatch& ini, const RewardSlots& slots);
// The same in a batch of its own, committed at once; throws IniWriteError when the
// file cannot be written.
void SaveSlotsTo(const RewardSlots& slots, const std::string& iniFile);
