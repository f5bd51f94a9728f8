#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "backends/win32/process.h"
#include "backends/win32/standard_text.h"
#include "backends/win32/win32_backend.h"
#include "base/language.h"
#include "main/command_line.h"
#include "os/instance_guard.h"
#include "ui/program_names.h"
#include "ui/tray_program.h"

namespace {

// plaudex.com, the console twin built from this same file, prints what it is asked for;
// plaudex.exe, a GUI program, has no console to print to.
constexpr bool ConsoleTwin = PLAUDEX_CONSOLE_TWIN;

// Answers the command line's forms; nothing for the tray program.
std::optional<int> runCommandLine(const CommandLine& command) {
    if (ConsoleTwin) {
        // Every text goes through these: right in any console, UTF-8 in a file or pipe.
        StandardTextStream out(StandardStream::Output);
        StandardTextStream err(StandardStream::Error);
        return RunCommandLine(command, out, err);
    }
    std::ostringstream out, err;
    const auto exitCode = RunCommandLine(command, out, err);
    // Silent, as a launcher or a shortcut runs it, but a mistyped shortcut is told.
    if (exitCode == 2) {
        ShowStartupError(err.str(), ApplicationTitle);
    }
    return exitCode;
}

}  // namespace

int main() {
    // Once, before any text is made.
    SetLanguage(SystemLanguage());
    if (const auto exitCode = runCommandLine(ParseCommandLine(ProcessArguments()))) {
        return *exitCode;
    }
    // plaudex.com with no arguments runs the tray program in the console that started it,
    // which shows the tray's diagnostics.
    std::optional<StandardErrorRelay> consoleDiagnostics;
    if (ConsoleTwin) {
        consoleDiagnostics.emplace();
    }
    // A second copy touches no file: it asks the running one to show its count menu, so
    // a launcher click always shows something, and ends.
    if (!AcquireSingleInstance(SingleInstanceName)) {
        AskRunningCopyToShow(SingleInstanceName);
        return 0;
    }
    Win32Backend backend;
    // Requests of other processes go to the program, once it exists.
    backend.watchRequests(SingleInstanceName);
    return RunTrayProgram(backend);
}
