#pragma once

#include <string>

#include "model/settings.h"
#include "model/slots.h"
#include "service/ini_keys.h"

class IniBatch;

// How the settings and the slots sit in the INI file, as the key tables of ini_keys.h
// declare them: their defaults, and the text each field is written as.

// Reads every settings key of `section` from the batch `ini`; missing or unreadable keys
// give the defaults.
void LoadSettingsFrom(Settings& settings, IniBatch& ini, const std::string& section);

// Fills `slots` from the name keys of `settings` and the slots' sections of `iniFile`.
void LoadSlotsFrom(RewardSlots& slots, const Settings& settings, const std::string& iniFile);
// The same from the batch `ini`.
void LoadSlotsFrom(RewardSlots& slots, const Settings& settings, IniBatch& ini);

// The text `record`'s field of `key` is written as: a number in decimal, a boolean as 1
// or 0.
std::string KeyText(const Settings& record, const SettingsKey& key);
std::string KeyText(const RewardSlot& record, const ActionKey& key);
