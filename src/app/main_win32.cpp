#include "app/form.h"
#include "common/language.h"
#include "platform/application.h"
#include "platform/instance_guard.h"
#include "platform/win32/win32_backend.h"

int main() {
    // Once, before any text is made.
    SetLanguage(SystemLanguage());
    // A second copy ends before it touches anything: no window, no icon, no file.
    if (!AcquireSingleInstance("plaudextovarelmiskin")) {
        return 0;
    }
    Win32Backend backend;
    TApplication application(backend);
    application.setTitle(Tr(ApplicationTitle));
    Form1 = new TForm1();
    application.setShowMainForm(false);
    application.Run();
    delete Form1;
    Form1 = nullptr;
    return 0;
}
