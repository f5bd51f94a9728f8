#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

#include "behaviour/program_fixture.h"

namespace {

std::string settingsSection(const std::string& install, const std::string& lastExe,
                            const std::string& lastExit, int exeCounter) {
    std::string s = "[plaudex]\r\n";
    s += "InstallDateTime=" + install + "\r\n";
    s += "LastExeDateTime=" + lastExe + "\r\n";
    s += "LastExitDateTime=" + lastExit + "\r\n";
    s += "ExeCounter=" + std::to_string(exeCounter) + "\r\n";
    s += "AllClickCounter=0\r\nAllPointCounter=0\r\n";
    for (int i = 0; i < 10; ++i) {
        s += "Plaudex0" + std::to_string(i) + "=\r\n";
    }
    s += "NowPointHide=1\r\nClickHistory=0\r\n";
    return s;
}

}  // namespace

using StartupTest = ProgramTest;

TEST_F(StartupTest, FirstRunIsOnFileAtOnceAndExitAddsOnlyItsTime) {
    start();
    ASSERT_TRUE(backend.trayIcon.has_value());
    const TrayIcon& icon = *backend.trayIcon;
    EXPECT_EQ(icon.image, "MAINICON");
    EXPECT_EQ(icon.title, "Plaudexカウンタ");
    EXPECT_FALSE(backend.formShowing);
    // The start is saved at once, all eighteen keys of a first run.
    EXPECT_EQ(ini(), settingsSection("2006/08/18 09:05:03", "2006/08/18 09:05:03", "", 1));

    clock.set({2006, 8, 18, 21, 0, 0, 0});
    ASSERT_TRUE(exitProgram());
    EXPECT_EQ(ini(), settingsSection("2006/08/18 09:05:03", "2006/08/18 09:05:03",
                                     "2006/08/18 21:00:00", 1));
    EXPECT_FALSE(running());
    EXPECT_FALSE(backend.trayIcon.has_value());
    EXPECT_EQ(backend.trayAdds, 1);
    EXPECT_EQ(backend.trayRemoves, 1);
}

TEST_F(StartupTest, SecondRunRewritesOnlyLaunchTimesAndCount) {
    start();
    ASSERT_TRUE(exitProgram());
    // Hand-made bytes around the section must survive the next save untouched.
    writeBytes(iniPath(), "; mine\r\n" + ini() + "[other]\r\nx = 1\r\n");

    clock.set({2006, 8, 19, 7, 30, 0, 0});
    restart();
    clock.set({2006, 8, 19, 8, 0, 0, 0});
    ASSERT_TRUE(exitProgram());
    EXPECT_EQ(ini(), "; mine\r\n" +
                         settingsSection("2006/08/18 09:05:03", "2006/08/19 07:30:00",
                                         "2006/08/19 08:00:00", 2) +
                         "[other]\r\nx = 1\r\n");
}

TEST_F(StartupTest, HandEditsDuringTheRunAreKeptAndTheExitAddsOnlyItsTime) {
    start();
    ASSERT_TRUE(exitProgram());
    restart();
    std::string edited = ini();
    edited.replace(edited.find("ExeCounter=2"), 12, "ExeCounter=99");
    edited.replace(edited.find("NowPointHide=1"), 14, "NowPointHide=0");
    writeBytes(iniPath(), edited);
    clock.set({2006, 8, 18, 21, 0, 0, 0});
    ASSERT_TRUE(exitProgram());
    edited.replace(edited.find("LastExitDateTime=2006/08/18 09:05:03"), 36,
                   "LastExitDateTime=2006/08/18 21:00:00");
    EXPECT_EQ(ini(), edited);
}

TEST_F(StartupTest, FailedSaveShowsTheWriteErrorAndKeepsTheProgramRunning) {
    // A folder where the INI file should be: nothing can be written there.
    std::filesystem::create_directory(iniPath());
    start();
    // The start's own save fails: one box, saying why, and the program runs on.
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(lastBox().request.kind, MessageBoxRequest::Kind::Error);
    EXPECT_EQ(lastBox().request.text.rfind(iniPath() + " に書き込めません\r\n", 0), 0u);
    EXPECT_EQ(lastBox().request.caption, "Plaudexカウンタ");

    // Exit reports every time and keeps the program up.
    EXPECT_FALSE(exitProgram());
    EXPECT_EQ(backend.boxes.size(), 2u);
    EXPECT_TRUE(running());
    EXPECT_TRUE(backend.trayIcon.has_value());

    // The menus still open, and the next Exit repeats the whole sequence.
    std::filesystem::remove(iniPath());
    ASSERT_TRUE(exitProgram());
    EXPECT_NE(ini().find("ExeCounter=1\r\n"), std::string::npos);
    EXPECT_FALSE(backend.trayIcon.has_value());
}

TEST_F(StartupTest, ASecondCloseAfterShutdownDoesNotTouchTheDestroyedSettings) {
    start();
    ASSERT_TRUE(exitProgram());
    const std::string saved = ini();
    EXPECT_TRUE(closeQuery());
    EXPECT_EQ(ini(), saved);
}

TEST_F(StartupTest, ASystemCloseThatCannotSaveReportsAndTheSecondOneEndsWithAnError) {
    start();
    std::filesystem::remove(iniPath());
    std::filesystem::create_directory(iniPath());
    systemClose();
    EXPECT_FALSE(backend.quitRequested);
    ASSERT_FALSE(backend.boxes.empty());
    EXPECT_EQ(lastBox().request.kind, MessageBoxRequest::Kind::Error);
    EXPECT_TRUE(running());

    // Exit from the menu keeps the program up however often it fails ...
    EXPECT_FALSE(exitProgram());
    EXPECT_FALSE(exitProgram());
    // ... but a second close from the system gives up with an error code.
    systemClose();
    EXPECT_TRUE(backend.quitRequested);
    EXPECT_EQ(exitCode(), 1);
}

TEST_F(StartupTest, ASaveBetweenTwoFailedSystemClosesMakesTheSecondAFirstAgain) {
    start();
    const auto block = [&] {
        std::filesystem::rename(iniPath(), iniPath() + ".saved");
        std::filesystem::create_directory(iniPath());
    };
    block();
    systemClose();
    EXPECT_FALSE(backend.quitRequested);
    // The disk is fine again for a while: an action saves.
    std::filesystem::remove(iniPath());
    std::filesystem::rename(iniPath() + ".saved", iniPath());
    choose(TrayPress::Right, {"showCountStatusItem"});
    block();
    systemClose();
    EXPECT_FALSE(backend.quitRequested);
    EXPECT_EQ(exitCode(), 0);
    EXPECT_TRUE(running());
}

TEST_F(StartupTest, ACloseRequestBeforeAMenuOrABoxOpensCancelsItAtOnce) {
    const struct {
        const char* where;
        std::function<void()> run;
    } cases[] = {
        {"before the count menu", [&] { count(0); }},
        {"before the management menu", [&] { choose(TrayPress::Right, {"manageExitItem"}); }},
        {"before a box",
         [&] {
             runGuarded([&] {
                 systemClose();
                 EXPECT_EQ(application().ask("?", BoxButtons::YesNoCancel), BoxAnswer::Cancel);
                 application().tell("!");
                 throw std::runtime_error("failed while closing");
             });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        restart();
        backend.menus.clear();
        backend.boxes.clear();
        backend.menuChoices.clear();
        backend.quitRequested = false;
        // Arrives while the messages before the popup are processed, when no menu is
        // open yet for the close to cancel.
        backend.whileProcessingMessages = [&] { systemClose(); };
        c.run();
        backend.whileProcessingMessages = nullptr;
        EXPECT_TRUE(backend.menus.empty());
        EXPECT_TRUE(backend.boxes.empty());
        EXPECT_TRUE(backend.quitRequested);
        EXPECT_FALSE(running());
    }
    backend.menuChoices.clear();
}

TEST_F(StartupTest, ACloseRequestWhileTheStartUpShowsABoxWaitsForTheStartUp) {
    // The start's save fails, and its box is where a signal finds the program.
    std::filesystem::create_directory(iniPath());
    backend.whileBox = [&] {
        std::filesystem::remove(iniPath());
        systemClose();
        EXPECT_TRUE(running());
    };
    start();
    EXPECT_EQ(backend.boxes.size(), 1u);
    EXPECT_TRUE(backend.quitRequested);
    EXPECT_FALSE(running());
    EXPECT_NE(ini().find("ExeCounter=1\r\n"), std::string::npos);
}
