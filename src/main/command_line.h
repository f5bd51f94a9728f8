#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "os/app_files.h"
#include "os/command_channel.h"

// What the program was asked to do by its arguments.
enum class CommandAction {
    RunTray,  // no arguments: the tray program
    Help,
    Version,
    Report,
    // A command on the actions (`verb`): through the running copy, or on the files when
    // none runs.
    Ask,
    // --restore without a time: the backups of this INI on this machine.
    ListBackups,
    Error,  // an argument we do not know; `error` says which
};

struct CommandLine {
    CommandAction action = CommandAction::RunTray;
    // Ask: Count, Undo, Status, StatusJson (--status --json) or Restore.
    Verb verb = Verb::Status;
    std::string error;
    // Count and Undo: the action named, as typed; Restore: the backup's time.
    std::string target;
};

// Reads the arguments after the program's name. Touches nothing.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
CommandLine ParseCommandLine(int argc, const char* const* argv);

std::string UsageText();

// Ask: asks the running copy of this session to run the command as its
// menu would, or, when none runs, runs it on the files. The running copy has `wait`
// milliseconds to answer.
int RunActionCommandLine(const CommandLine& command, std::ostream& out, std::ostream& err,
                         int wait = 6000);

// Carries out everything but RunTray: prints to `out` / `err` and returns the exit code
// (0 done, 1 failed, 2 a wrong argument, 3 not done now: held, paused, nothing to
// undo; 4 may have been done: no answer after the request went out, or saved but not
// logged). Nothing for RunTray.
std::optional<int> RunCommandLine(const CommandLine& command, std::ostream& out, std::ostream& err);

// ListBackups: prints the backups of the INI at `files` on this machine, newest first, and
// where they are. Reads the backups' folder only.
int ListBackupsCommandLine(const AppFiles& files, std::ostream& out, std::ostream& err);

// Whether a tray program can reach a screen: an X or Wayland display, or a Qt platform
// chosen explicitly that needs neither (offscreen, vnc …). `getenv` reads the environment
// (injectable for tests).
bool DisplayAvailable(const std::function<const char*(const char*)>& getenv);

// The one line printed when there is no display.
std::string NoDisplayText();
