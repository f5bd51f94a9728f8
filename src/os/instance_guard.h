#pragma once

#include <string>

#include "os/command_channel.h"

// The name of the per-user lock, and of the channel beside it.
inline constexpr const char* SingleInstanceName = "plaudextovarelmiskin";

// The per-user folder that holds the guard, the same for every start of this user
// whatever its environment (a desktop session, cron, su, ssh): a folder of the user's
// own under $XDG_STATE_HOME (or ~/.local/state), made 0700 when missing, where cache
// cleaners do not reach. Never a shared name in /tmp, which another user could make
// first. Throws std::runtime_error naming the folder and the reason when the folder is
// not the user's own or others may write in it.
std::string SingleInstanceFolder();

// Where the lock file of `name` lives: in that folder, named for this machine too, as a
// home shared over the network is the same folder on every machine the user logs on to.
std::string SingleInstanceLockPath(const std::string& name);

// Where the system keeps each user's runtime folder (`/run/user`, holding `<uid>`);
// tests point it at a scratch folder.
extern std::string g_userRuntimeFoldersRoot;

// Takes the per-user lock `name` in one atomic step (flock on a file in the folder
// above). True when this process now holds it; false when another running copy does.
// The lock is held until the process ends, however it ends. Throws as
// SingleInstanceFolder does.
bool AcquireSingleInstance(const std::string& name);

// The running copy's end of the channel other processes of ours ask it through (a later
// launch: "show yourself"; the command line: count, undo, status): on POSIX a local
// socket in the runtime folder ($XDG_RUNTIME_DIR, else /run/user/<uid> when it is the
// user's alone, else the lock's folder), with a link beside the lock pointing to it, so
// that a process started without that folder reaches it too; a named pipe on Windows.
// Returns the handle for the message loop to watch, or -1 (said on stderr) when it
// cannot be opened; the program then runs without it.
int OpenRequestChannel(const std::string& name);
// Takes one waiting caller off the channel: its connection when it is a process of this
// user, else -1 (the connection is closed unanswered).
int AcceptRequester(int channel);
// Reads what the caller on `connection` has sent, without waiting, onto `received`.
// False when the caller has closed its side or the read failed.
bool ReadFromRequester(int connection, std::string& received);
// Sends `reply` to the caller on `connection` and closes it.
void AnswerRequester(int connection, const ChannelReply& reply);
// Closes `connection` unanswered.
void DropRequester(int connection);

enum class AskOutcome {
    Answered,    // the running copy answered; `reply` holds what it said
    NotRunning,  // no copy of ours runs in this session
    NoAnswer,    // a copy runs but did not take the request in time: nothing was done
    // The request went out but no answer came in time: the copy may have run it.
    SentUnanswered,
};
// A later process's side: sends `request` to the running copy and waits up to `wait`
// milliseconds in all, reaching it included, for its answer. A copy that is still
// starting is waited for too. The request says how much of `wait` is left when it goes.
AskOutcome AskRunningCopy(const std::string& name, const ChannelRequest& request,
                          ChannelReply& reply, int wait);
// Windows: the pipe the running copy listens on (per user and log-on session), and the
// security it is made with (only this user may open it).
std::wstring RequestPipeName(const std::string& name);
std::wstring RequestPipeSecurity();

// Asks the running copy to show itself. True when it answered.
bool AskRunningCopyToShow(const std::string& name);
