#pragma once

#include <string>

// This machine's name in the journals: 16 random lowercase hex digits, made once and
// kept outside every synced folder (MachineStateFolder), so that two machines sharing
// the INI never share a name and a copied folder does not carry one along.

// Sixteen fresh random hex digits.
std::string NewMachineName();

// The name kept in `folder`'s `machine-id`; when there is none (or it holds something
// that is not a name), a new one is made and put there atomically. Two processes
// starting at once agree: the first file to land wins and both read it back.
std::string LoadOrCreateMachineName(const std::string& folder);

// The same in MachineStateFolder(), asked once per process.
const std::string& ThisMachineName();
