#pragma once

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "app/form.h"
#include "common/clock.h"
#include "common/language.h"
#include "platform/application.h"
#include "platform/headless/headless_backend.h"
#include "support/test_files.h"

// A whole program on the headless backend: a temporary folder holding the
// executable's files, a clock that stands still, and a form started on demand.
class ProgramTest : public testing::Test {
protected:
    ProgramTest();
    ~ProgramTest() override;

    // Runs the start-up sequence, as launching the program does.
    void start();
    // The system's language for what follows; every test starts in Japanese, the texts
    // the other tests check.
    void speak(Language language);
    // Chooses Exit from the management menu; true when the program ended.
    bool exitProgram();
    // Exit (unless done already), then a new start: the way a user finds the data
    // again.
    void restart();
    // The process dies (kill -9, a crash, a power cut) and is started again: nothing
    // of the shutdown runs, so the file holds only what was saved before.
    void crashAndRestart();

    std::string iniPath() const { return m_dir.file("plaudex.ini"); }
    std::string logPath() const { return m_dir.file("plaudex.log"); }
    std::string ini() const { return readBytes(iniPath()); }
    std::string log() const { return readBytes(logPath()); }

    // Presses the icon and chooses the items named, one per menu that opens.
    void choose(std::intptr_t button, std::initializer_list<std::string> items);
    void count(int slot) { choose(WM_LBUTTONDOWN, {"popPlaudex0" + std::to_string(slot)}); }
    void openForm(int slot) { choose(WM_RBUTTONDOWN, {"popResist0" + std::to_string(slot)}); }
    // Registers slot `slot` through the form.
    void registerSlot(int slot, const std::string& name, int point, int goal,
                      const std::string& message = "");

    const HeadlessBackend::ShownMenu& lastMenu() const { return backend.menus.back(); }
    const HeadlessBackend::ShownBox& lastBox() const { return backend.boxes.back(); }

    TempDir m_dir;
    FixedClock clock{{2006, 8, 18, 9, 5, 3, 0}};
    HeadlessBackend backend;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<TForm1> form;
};
