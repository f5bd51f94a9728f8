#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// What the program was asked to do by its arguments.
enum class CommandAction {
    RunTray,  // no arguments: the tray program
    Help,
    Version,
    Report,
    Error,  // an argument we do not know; `error` says which
};

struct CommandLine {
    CommandAction action = CommandAction::RunTray;
    std::string error;
};

// Reads the arguments after the program's name. Touches nothing.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
CommandLine ParseCommandLine(int argc, const char* const* argv);

std::string UsageText();

// Carries out everything but RunTray: prints to `out` / `err` and returns the exit code
// (0 done, 1 the report failed, 2 a wrong argument). Nothing for RunTray.
std::optional<int> RunCommandLine(const CommandLine& command, std::ostream& out, std::ostream& err);

// Whether a tray program can reach a screen: an X or Wayland display, or a Qt platform
// chosen explicitly that needs neither (offscreen, vnc …). `getenv` reads the environment
// (injectable for tests).
bool DisplayAvailable(const std::function<const char*(const char*)>& getenv);

// The one line printed when there is no display.
std::string NoDisplayText();
