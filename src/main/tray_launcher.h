#pragma once

#include <ostream>
#include <string>
#include <vector>

// The tray program is an executable of its own (`plaudex-tray`), so that only the tray
// loads the GUI libraries. `plaudex` starts it in its own place (same process id), telling
// it which `plaudex` the user started: the files, the settings section and the login
// entry belong to that one.

// The option that carries the launcher's path to the tray program.
inline constexpr const char* LaunchedAsOption = "--launched-as";

// Where the tray program may sit for the launcher at `launcherPath`, in the order looked
// at: beside it (the build tree, a portable folder), then in an install tree's
// `lib/plaudex/`.
std::vector<std::string> TrayProgramCandidates(const std::string& launcherPath);

// Replaces this process with the tray program found for `launcherPath`. Returns only when
// that failed: the exit code, with the reason written to `err`.
int StartTrayProgram(const std::string& launcherPath, std::ostream& err);
