#include "app/form.h"

#include "platform/application.h"
#include "platform/backend.h"

TForm1* Form1 = nullptr;

int RunTrayProgram(Backend& backend) {
    TApplication application(backend);
    application.setTitle(Tr(ApplicationTitle));
    Form1 = new TForm1();
    application.setShowMainForm(false);
    application.Run();
    delete Form1;
    Form1 = nullptr;
    return application.exitCode();
}

TForm1::TForm1() : TForm("Form1", 600, 184, Tr(ApplicationTitle)) {
    createControls();
    createMenus();
    OnCloseQuery = [this](TObject* s, bool& canClose) { FormCloseQuery(s, canClose); };
    if (!Application->mainForm()) {
        Application->setMainForm(this);
    }
    Application->backend().formCreated(*this);
    Application->OnBeforeCommand = [this] { CheckIniFile(); };
    // Guarded like any handler: a close request that comes while the start-up shows a
    // box waits until the start-up is done, instead of ending it half way.
    Application->invokeGuarded([this] { FormCreate(this); });
}

TForm1::~TForm1() {
    // A report still being made only reads its copy and writes its own files; it is
    // let finish, so that it never runs while the process ends.
    m_alive.reset();
    if (m_reportThread.joinable()) {
        m_reportThread.join();
    }
    if (Application && Application->mainForm() == this) {
        Application->setMainForm(nullptr);
    }
    if (Application) {
        Application->OnBeforeCommand = nullptr;
    }
}
