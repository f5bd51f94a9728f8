#pragma once

#include <string>

// The per-user folder that holds the guard: $XDG_RUNTIME_DIR when it is set, else a
// folder of the user's own under $XDG_STATE_HOME (or ~/.local/state), made 0700 when
// missing, where cache cleaners do not reach. Never a shared name in /tmp, which another user could
// make first. Throws std::runtime_error naming the folder and the reason when the folder is not the
// user's own or others may write in it.
std::string SingleInstanceFolder();

// Where the lock file of `name` lives.
std::string SingleInstanceLockPath(const std::string& name);

// Takes the per-user lock `name` in one atomic step (flock on a file in the folder
// above). True when this process now holds it; false when another running copy does.
// The lock is held until the process ends, however it ends. Throws as
// SingleInstanceFolder does.
bool AcquireSingleInstance(const std::string& name);

// The running copy's end of "show yourself": a local socket beside the lock. Returns
// the listening handle for the message loop to watch, or -1 (said on stderr) when it
// cannot be opened; the program then runs without it.
int OpenShowChannel(const std::string& name);
// Takes one waiting caller off the channel. True when it is a process of this user:
// the connection is the whole request.
bool TakeShowRequest(int channel);
// A later copy's side: asks the running copy to show itself. True when it answered;
// it is tried for a few seconds, since the running copy may still be starting.
bool AskRunningCopyToShow(const std::string& name);
