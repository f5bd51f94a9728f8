#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "app/command_line.h"
#include "app/form.h"
#include "common/language.h"
#include "platform/application.h"
#include "platform/instance_guard.h"
#include "platform/qt/qt_backend.h"

int main(int argc, char** argv) {
    // Once, before any text: the command line, the report and the tray speak alike.
    SetLanguage(SystemLanguage());
    // Options are answered before the lock, any file or Qt: --help must work anywhere,
    // and a wrong argument must leave everything as it was.
    if (const auto exitCode = RunCommandLine(ParseCommandLine(argc, argv), std::cout, std::cerr)) {
        return *exitCode;
    }
    // Qt would abort without a screen; say why instead.
    if (!DisplayAvailable([](const char* name) { return std::getenv(name); })) {
        std::cerr << NoDisplayText() << "\n";
        return 1;
    }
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
    QtBackend backend(argc, argv);
    // Requests of other processes go to the form, once it exists.
    backend.watchRequests(showChannel, PassRequestToForm);
    TApplication application(backend);
    application.setTitle(Tr(ApplicationTitle));
    Form1 = new TForm1();
    application.setShowMainForm(false);
    application.Run();
    delete Form1;
    Form1 = nullptr;
    return application.exitCode();
}
