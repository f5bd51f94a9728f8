#include <cstdio>
#include <exception>

#include "app/form.h"
#include "platform/application.h"
#include "platform/instance_guard.h"
#include "platform/qt/qt_backend.h"

namespace {
constexpr const char* InstanceName = "plaudextovarelmiskin";
}

int main(int argc, char** argv) {
    int showChannel = -1;
    try {
        // A second copy touches no file: it asks the running one to show itself, so a
        // launcher click always shows something, and ends.
        if (!AcquireSingleInstance(InstanceName)) {
            if (!AskRunningCopyToShow(InstanceName)) {
                std::fputs("plaudex: already running, but it did not answer\n", stderr);
            }
            return 0;
        }
        // Opened before anything else, so a request that comes during start-up waits.
        showChannel = OpenShowChannel(InstanceName);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "plaudex: %s\n", e.what());
        return 1;
    }
    QtBackend backend(argc, argv);
    backend.watchShowRequests(showChannel);
    TApplication application(backend);
    application.setTitle(ApplicationTitle);
    Form1 = new TForm1();
    application.setShowMainForm(false);
    application.Run();
    delete Form1;
    Form1 = nullptr;
    return application.exitCode();
}
