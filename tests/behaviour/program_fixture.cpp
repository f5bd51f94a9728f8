#include "behaviour/program_fixture.h"

#include <filesystem>
#include <stdlib.h>

#include "common/exe_path.h"
#include "store/settings.h"
#include "store/slots.h"

namespace {

// The XDG folders matter only where the program uses them; Windows keeps everything
// beside the exe.
void setFolder(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    if (value.empty()) {
        unsetenv(name);
    } else {
        setenv(name, value.c_str(), 1);
    }
#endif
}

}  // namespace

ProgramTest::ProgramTest() {
    SetLanguage(Language::Japanese);
    SetExecutablePathForTesting(m_dir.file("plaudex"));
    // The user's folders of the test's own, so that nothing reads or writes the real ones.
    setFolder("XDG_CONFIG_HOME", m_dir.file("config"));
    setFolder("XDG_STATE_HOME", m_dir.file("state"));
    installClock(&clock);
    app = std::make_unique<TApplication>(backend);
    app->setTitle(Tr(ApplicationTitle));
}

ProgramTest::~ProgramTest() {
    form.reset();
    delete Settings;
    Settings = nullptr;
    SlotTable = {};
    app.reset();
    installClock(nullptr);
    SetExecutablePathForTesting("");
    setFolder("XDG_CONFIG_HOME", "");
    setFolder("XDG_STATE_HOME", "");
    SetLanguage(Language::Japanese);
    EXPECT_TRUE(backend.problems.empty()) << backend.problems.front();
}

void ProgramTest::speak(Language language) {
    // Chosen before anything is made, as main() does.
    SetLanguage(language);
    app->setTitle(Tr(ApplicationTitle));
}

void ProgramTest::start() {
    SlotTable = {};
    form = std::make_unique<TForm1>();
    Form1 = form.get();
}

bool ProgramTest::exitProgram() {
    backend.quitRequested = false;
    choose(WM_RBUTTONDOWN, {"Exit1"});
    return backend.quitRequested;
}

void ProgramTest::restart() {
    if (Settings) {
        ASSERT_TRUE(exitProgram());
    }
    form.reset();
    // A new process starts with a fresh application object.
    app.reset();
    app = std::make_unique<TApplication>(backend);
    app->setTitle(Tr(ApplicationTitle));
    start();
}

void ProgramTest::crashAndRestart() {
    // Whatever the objects' destructors might still write is taken back: a killed
    // process runs none of them.
    const bool existed = fileExists(iniPath());
    const std::string onDisk = existed ? ini() : std::string();
    form.reset();
    delete Settings;
    Settings = nullptr;
    if (existed) {
        writeBytes(iniPath(), onDisk);
    } else {
        std::filesystem::remove(iniPath());
    }
    app.reset();
    app = std::make_unique<TApplication>(backend);
    app->setTitle(Tr(ApplicationTitle));
    start();
}

void ProgramTest::choose(std::intptr_t button, std::initializer_list<std::string> items) {
    for (const auto& item : items) {
        backend.menuChoices.push_back(item);
    }
    backend.pressTray(button);
}

void ProgramTest::registerSlot(int slot, const std::string& name, int point, int goal,
                               const std::string& message) {
    openForm(slot);
    form->edtPlaudex->setText(name);
    form->udnPoint->setPosition(point);
    form->udnGoal->setPosition(goal);
    form->edtGoalMessage->setText(message);
    app->invokeGuarded([&] { form->btnOK->Click(); });
}
