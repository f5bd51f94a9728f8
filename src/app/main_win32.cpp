#include "app/form.h"
#include "platform/application.h"
#include "platform/instance_guard.h"
#include "platform/win32/win32_backend.h"

int main() {
    // A second copy ends before it touches anything: no window, no icon, no file.
    if (!AcquireSingleInstance("plaudextovarelmiskin")) {
        return 0;
    }
    Win32Backend backend;
    TApplication application(backend);
    application.setTitle(ApplicationTitle);
    Form1 = new TForm1();
    application.setShowMainForm(false);
    application.Run();
    delete Form1;
    Form1 = nullptr;
    // 1 when a system close had to give up saving.
    return application.exitCode();
}
