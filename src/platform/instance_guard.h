#pragma once

#include <string>

// Takes the per-user lock `name` in one atomic step (flock on a file in the user's
// runtime folder). True when this process now holds it; false when another running
// copy does. The lock is held until the process ends, however it ends.
bool AcquireSingleInstance(const std::string& name);

// Where the lock file of `name` lives.
std::string SingleInstanceLockPath(const std::string& name);
