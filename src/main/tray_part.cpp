#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

#include "backends/qt/qt_backend.h"
#include "base/language.h"
#include "main/command_line.h"
#include "main/part_entry.h"
#include "os/instance_guard.h"
#include "ui/tray_program.h"

// The tray program (`plaudex` with no argument).
PLAUDEX_PART_ENTRY int plaudex_tray_main(int, char**) {
    SetLanguage(SystemLanguage());
    // Said here rather than by the toolkit, which would abort without a screen.
    if (!DisplayAvailable([](const char* name) { return std::getenv(name); })) {
        std::fprintf(stderr, "%s\n", NoDisplayText().c_str());
        return 1;
    }
    // The toolkit sees only the program's name, which gives the desktop the window's
    // class: whatever path the user typed, the program is `plaudex`.
    static char programName[] = "plaudex";
    static char* toolkitArgv[] = {programName, nullptr};
    static int toolkitArgc = 1;
    int requestChannel = -1;
    std::string noticesRecord;
    try {
        // A second copy touches no file: it asks the running one to show itself, so a
        // launcher click always shows something, and ends.
        if (!AcquireSingleInstance(SingleInstanceName)) {
            if (!AskRunningCopyToShow(SingleInstanceName)) {
                std::fputs("plaudex: already running, but it did not answer\n", stderr);
            }
            return 0;
        }
        // Opened before anything else, so a request that comes during start-up waits.
        requestChannel = OpenRequestChannel(SingleInstanceName);
        // Beside the lock this process holds: one copy at a time writes it.
        noticesRecord = SingleInstanceLockPath(SingleInstanceName) + ".notices";
        // Where the files go must be known (an installed copy needs a home folder)
        // before a tray icon promises that anything will be kept.
        CurrentAppFiles();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plaudex: %s\n", e.what());
        return 1;
    }
    QtBackend backend(toolkitArgc, toolkitArgv);
    // Requests of other processes go to the program, once it exists.
    backend.watchRequests(requestChannel);
    backend.keepNoticesRecordIn(noticesRecord);
    return RunTrayProgram(backend);
}
