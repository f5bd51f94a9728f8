#include <cstdlib>
#include <iostream>

#include "base/language.h"
#include "main/command_line.h"
#include "main/tray_launcher.h"
#include "os/exe_path.h"

// `plaudex`: the command line itself, and the door to the tray program. It links no GUI
// library, so a status bar that polls `plaudex --status --json` every few seconds pays for
// a socket round trip, not for loading a toolkit.
int main(int argc, char** argv) {
    // Once, before any text: the command line, the report and the tray speak alike.
    SetLanguage(SystemLanguage());
    // Options are answered before the lock, any file or a display: --help must work
    // anywhere, and a wrong argument must leave everything as it was.
    if (const auto exitCode = RunCommandLine(ParseCommandLine(argc, argv), std::cout, std::cerr)) {
        return *exitCode;
    }
    // Said here rather than by the toolkit, which would abort without a screen.
    if (!DisplayAvailable([](const char* name) { return std::getenv(name); })) {
        std::cerr << NoDisplayText() << "\n";
        return 1;
    }
    return StartTrayProgram(ExecutablePath(), std::cerr);
}
