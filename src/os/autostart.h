#pragma once

#include <stdexcept>
#include <string>

// The user's "start at login" entry for a program, kept where the desktop looks at
// login: an XDG autostart entry (~/.config/autostart/<id>.desktop) on Linux, a value of
// the per-user Run key on Windows. One entry per application ID; the program's own
// settings are not involved.
struct AutostartEntry {
    // Reverse-DNS application ID; names the entry.
    std::string appId;
    // What a session manager lists.
    std::string name;
    std::string icon;
    // The program to start: an absolute path, or a name looked up on PATH. Taken as one
    // argument, whatever characters it holds.
    std::string program;
};

// A change of the entry that failed; the message names the entry and the reason.
class AutostartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the entry of `appId` lives.
std::string AutostartEntryPath(const std::string& appId);

// True when the entry of `appId` exists.
bool AutostartEnabled(const std::string& appId);

// Writes the entry in one step (a complete new file replaces any old one). On failure
// throws AutostartError and leaves the folder as it was.
void EnableAutostart(const AutostartEntry& entry);

// Removes the entry of `appId`; an entry that is already gone is no error. On failure
// throws AutostartError.
void DisableAutostart(const std::string& appId);
