#include "app/form.h"
#include "platform/application.h"
#include "platform/instance_guard.h"
#include "platform/qt/qt_backend.h"

int main(int argc, char** argv) {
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
