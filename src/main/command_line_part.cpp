#include <iostream>

#include "base/language.h"
#include "main/command_line.h"
#include "main/part_entry.h"

// The command line (`plaudex` with arguments): on the running copy through its channel, or
// on the files. It links no GUI library, so a status bar that polls
// `plaudex --status --json` every few seconds pays for a socket round trip, not for
// loading a toolkit.
PLAUDEX_PART_ENTRY int plaudex_command_line_main(int argc, char** argv) {
    // Once, before any text: the command line, the report and the tray speak alike.
    SetLanguage(SystemLanguage());
    // Options are answered before the lock, any file or a display: --help must work
    // anywhere, and a wrong argument must leave everything as it was.
    return RunCommandLine(ParseCommandLine(argc, argv), std::cout, std::cerr).value_or(0);
}
