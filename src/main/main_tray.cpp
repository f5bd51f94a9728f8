#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>

#include "backends/qt/qt_backend.h"
#include "base/language.h"
#include "main/tray_launcher.h"
#include "os/exe_path.h"
#include "os/instance_guard.h"
#include "ui/tray_program.h"
#include "widgets/application.h"

// `plaudex-tray`: the tray program, started in its place by `plaudex` (the launcher), whose
// path it takes as its own so that it finds the same files as the command line.
int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], LaunchedAsOption) != 0 || *argv[2] == '\0') {
        std::fputs("plaudex-tray: started by plaudex; run plaudex instead\n", stderr);
        return 2;
    }
    SetExecutablePath(argv[2]);
    SetLanguage(SystemLanguage());
    // The toolkit sees only the program's name: the launcher's option is ours.
    int toolkitArgc = 1;
    int showChannel = -1;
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
        showChannel = OpenShowChannel(SingleInstanceName);
        // Where the files go must be known (an installed copy needs a home folder)
        // before a tray icon promises that anything will be kept.
        CurrentAppFiles();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plaudex: %s\n", e.what());
        return 1;
    }
    QtBackend backend(toolkitArgc, argv);
    // Requests of other processes go to the program, once it exists.
    RequestDoor door;
    backend.watchRequests(
        showChannel, [&door](const ChannelRequest& request, TrayController::RequestAnswer answer) {
            door.take(request, std::move(answer));
        });
    return RunTrayProgram(backend, door);
}
