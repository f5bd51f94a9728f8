#include <cstdlib>
#include <iostream>

#include "app/command_line.h"
#include "app/form.h"
#include "platform/application.h"
#include "platform/instance_guard.h"
#include "platform/qt/qt_backend.h"

int main(int argc, char** argv) {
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
    // A second copy ends before it touches anything: no window, no icon, no file.
    if (!AcquireSingleInstance("plaudextovarelmiskin")) {
        return 0;
    }
    QtBackend backend(argc, argv);
    TApplication application(backend);
    application.setTitle(ApplicationTitle);
    Form1 = new TForm1();
    application.setShowMainForm(false);
    application.Run();
    delete Form1;
    Form1 = nullptr;
    return application.exitCode();
}
