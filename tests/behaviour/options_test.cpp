/*
 * Drives the options and help items of the management menu and checks their effect on the
 * settings, the check marks, the documents opened and the message boxes. Settings are stored in
 * the INI and must survive a restart, whereas starting at login is kept outside it: as a desktop
 * entry on Linux and as a value of the Run key on Windows. The tests of help and autostart build
 * small directory trees under m_dir and tell the program where its executable lies before it
 * starts, since both the search for the help text and the command written for login depend on that
 * place.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

#include "behaviour/program_fixture.h"

#ifdef _WIN32
#include "behaviour/run_key_win32.h"
#endif

using OptionsTest = ProgramTest;

TEST_F(OptionsTest, TogglesFlipTheSettingAndItsCheckMarkAndSurviveARestart) {
    start();
    choose(TrayPress::Right, {"showCountStatusItem"});
    // This setting is on by default and the history is off, so one toggle each covers both
    // directions.
    EXPECT_FALSE(settings().showCountStatus);
    EXPECT_FALSE(itemChecked("showCountStatusItem"));
    choose(TrayPress::Right, {"clickHistoryItem"});
    EXPECT_TRUE(settings().clickHistory);
    EXPECT_TRUE(itemChecked("clickHistoryItem"));

    restart();
    choose(TrayPress::Right, {""});
    EXPECT_FALSE(lastMenu().find("showCountStatusItem")->checked);
    EXPECT_TRUE(lastMenu().find("clickHistoryItem")->checked);

    // Two toggles bring the setting back to the value loaded from the file, which is off.
    choose(TrayPress::Right, {"showCountStatusItem"});
    choose(TrayPress::Right, {"showCountStatusItem"});
    EXPECT_FALSE(settings().showCountStatus);
    EXPECT_FALSE(itemChecked("showCountStatusItem"));
}

TEST_F(OptionsTest, HelpOpensTheFileBesideTheProgramOrSaysWhereItIsMissing) {
    start();
    choose(TrayPress::Right, {"helpItem"});
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(lastBox().request.kind, MessageBoxRequest::Kind::Plain);
    EXPECT_EQ(lastBox().request.text, "\"" + m_dir.file("plaudex11a.txt") + "\" is nothing.");
    EXPECT_TRUE(backend.openedDocuments.empty());

    writeBytes(m_dir.file("plaudex11a.txt"), "help\n");
    choose(TrayPress::Right, {"helpItem"});
    // The count of boxes stays at 1, so the second choice opened the document without a message.
    EXPECT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(backend.openedDocuments, std::vector<std::string>{m_dir.file("plaudex11a.txt")});
}

#ifndef _WIN32  // an install tree is a Linux layout; Windows keeps all beside the exe
// Beside the program first, then the data folder of an install tree, in both modes.
TEST_F(OptionsTest, HelpIsFoundBesideTheProgramThenInTheDataFolder) {
    const struct {
        const char* what;
        bool besideProgram;
        bool inDataFolder;
        bool portableIni;
        const char* opened;  // "" for the message
    } cases[] = {
        {"installed, data folder only", false, true, false, "share/plaudex/plaudex11a.txt"},
        {"portable by its INI, data folder only", false, true, true,
         "share/plaudex/plaudex11a.txt"},
        {"both: the program's own wins", true, true, false, "bin/plaudex11a.txt"},
        {"neither", false, false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folders of the previous layout must go first, or a help text left there would be
        // found in a case that expects none.
        std::filesystem::remove_all(m_dir.file("bin"));
        std::filesystem::remove_all(m_dir.file("share"));
        std::filesystem::create_directories(m_dir.file("bin"));
        std::filesystem::create_directories(m_dir.file("share/plaudex"));
        // Sets where the program believes it lies, so it has to come before start().
        placeExecutable(m_dir.file("bin/plaudex"));
        if (c.besideProgram) {
            writeBytes(m_dir.file("bin/plaudex11a.txt"), "help\n");
        }
        if (c.inDataFolder) {
            writeBytes(m_dir.file("share/plaudex/plaudex11a.txt"), "help\n");
        }
        if (c.portableIni) {
            // An empty INI is enough: its presence beside the program, not its content, makes the
            // copy portable.
            writeBytes(m_dir.file("bin/plaudex.ini"), "");
        }
        // Both records are kept across the layouts of this loop, so they are emptied to hold only
        // what this one causes.
        backend.openedDocuments.clear();
        backend.boxes.clear();
        start();
        choose(TrayPress::Right, {"helpItem"});
        // An empty name stands for the case in which nothing is opened and the message appears.
        if (*c.opened) {
            EXPECT_TRUE(backend.boxes.empty());
            EXPECT_EQ(backend.openedDocuments, std::vector<std::string>{m_dir.file(c.opened)});
        } else {
            ASSERT_EQ(backend.boxes.size(), 1u);
            // The message names the place beside the program even though the data folder is
            // searched too.
            EXPECT_EQ(lastBox().request.text,
                      "\"" + m_dir.file("bin/plaudex11a.txt") + "\" is nothing.");
            EXPECT_TRUE(backend.openedDocuments.empty());
        }
        // Each layout is a new process.
        ASSERT_TRUE(exitProgram());
        newProcess();
    }
}
#endif

TEST_F(OptionsTest, VersionShowsTheVersionTextAndTheRightsNotice) {
    start();
    choose(TrayPress::Right, {"versionItem"});
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(lastBox().request.kind, MessageBoxRequest::Kind::Plain);
    EXPECT_EQ(lastBox().request.caption, "Plaudexカウンタ");
    EXPECT_EQ(lastBox().request.text,
              "Plaudexカウンタ\r\nplaudex.exe\r\nversion 1.1a\r\n\r\n"
              "Copyright (C) 2005-2006 plaudex developers");
}

TEST_F(OptionsTest, DisabledItemsCannotBeChosen) {
    start();
    choose(TrayPress::Right, {"sortByClicksLeftItem"});
    choose(TrayPress::Right, {"refreshItem"});
    // Choosing a disabled item is recorded as a problem, one for each of the two, and has no other
    // effect.
    EXPECT_EQ(backend.problems.size(), 2u);
    EXPECT_TRUE(backend.boxes.empty());
    // The two problems were provoked on purpose, so they are taken off the record before the test
    // ends.
    backend.problems.clear();
}

#ifndef _WIN32
class AutostartOptionTest : public ProgramTest {
protected:
    // The desktop entry lies in an autostart folder below the test's own config folder, so the
    // real login entries of the user stay untouched.
    std::string entryPath() const {
        return m_dir.file("config/autostart/io.github.plaudex.Plaudex.desktop");
    }
    // The names of the options submenu's items, in order.
    std::vector<std::string> optionItems() const {
        std::vector<std::string> names;
        const auto& items = lastMenu().items;
        auto it = std::find_if(items.begin(), items.end(),
                               [](const auto& item) { return item.name == "optionsMenu"; });
        // Starts behind optionsMenu itself and stops at the next top-level item. Items at depth 2,
        // such as the hours of the day start, are passed over, so only direct children are
        // returned. The last menu shown must be the management menu, as the search result is used
        // straight away.
        for (++it; it != items.end() && it->depth >= 1; ++it) {
            if (it->depth == 1) {
                names.push_back(it->name);
            }
        }
        return names;
    }
};

TEST_F(AutostartOptionTest, TheToggleWritesAndRemovesTheLoginEntryAndNoSetting) {
    start();
    choose(TrayPress::Right, {""});
    // The whole list is compared, so adding, removing or moving an option has to be reflected
    // here.
    EXPECT_EQ(optionItems(),
              (std::vector<std::string>{"showCountStatusItem", "clickHistoryItem", "autostartItem",
                                        "dayStartMenu", "iconShowsMenu", "refreshSeparator",
                                        "refreshItem"}));
    EXPECT_EQ(lastMenu().find("autostartItem")->caption, "ログイン時に起動(&A)");
    EXPECT_FALSE(lastMenu().find("autostartItem")->checked);

    choose(TrayPress::Right, {"autostartItem"});
    EXPECT_TRUE(itemChecked("autostartItem"));
    // A portable copy is started by its absolute path.
    EXPECT_EQ(readBytes(entryPath()),
              "[Desktop Entry]\nType=Application\nName=Plaudex\nIcon=io.github.plaudex.Plaudex\n"
              "Exec=" +
                  m_dir.file("plaudex") + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    // The menu is opened afresh, so the mark is checked on a newly shown menu too.
    choose(TrayPress::Right, {""});
    EXPECT_TRUE(lastMenu().find("autostartItem")->checked);

    choose(TrayPress::Right, {"autostartItem"});
    EXPECT_FALSE(itemChecked("autostartItem"));
    EXPECT_FALSE(fileExists(entryPath()));
    EXPECT_TRUE(backend.boxes.empty());

    // The INI comes out exactly as after a run without the toggle.
    ASSERT_TRUE(exitProgram());
    const std::string withToggles = ini();
    // The second run starts without an INI, as the first did. If the toggle had left any key
    // behind, the two files would differ.
    std::filesystem::remove(iniPath());
    newProcess();
    start();
    ASSERT_TRUE(exitProgram());
    EXPECT_EQ(ini(), withToggles);
}

TEST_F(AutostartOptionTest, AProgramIsStartedByItsNameOnlyWhenPathFindsIt) {
    std::filesystem::create_directories(m_dir.file("usr/share/plaudex"));
    // Together with the program in usr/bin this makes an install tree, and no INI lies beside the
    // program.
    writeBytes(m_dir.file("usr/share/plaudex/plaudex11a.txt"), "help\n");
    std::filesystem::create_directories(m_dir.file("usr/bin"));
    // An empty file is put there for the search through PATH to find.
    writeBytes(m_dir.file("usr/bin/plaudex"), "");
    placeExecutable(m_dir.file("usr/bin/plaudex"));
    // PATH belongs to the whole test process, so its value is kept and put back at the end for the
    // tests that follow.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const struct {
        std::string path;
        std::string exec;
    } cases[] = {
        {"/usr/bin:" + m_dir.file("usr/bin"), "plaudex"},
        // Installed under a prefix no search finds: nothing would start at login.
        {"/usr/bin:/bin", m_dir.file("usr/bin/plaudex")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        setenv("PATH", c.path.c_str(), 1);
        // Restarting after the change means the program runs with the new PATH in this round.
        restart();
        // The item is a toggle: with the entry of the previous round still there, choosing it
        // would remove the entry instead of writing one.
        std::filesystem::remove(entryPath());
        choose(TrayPress::Right, {"autostartItem"});
        // The line ends on both sides make the match cover the complete Exec line, so neither a
        // longer path nor added arguments would pass.
        EXPECT_NE(readBytes(entryPath()).find("\nExec=" + c.exec + "\n"), std::string::npos)
            << readBytes(entryPath());
    }
    setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(AutostartOptionTest, TheCheckMarkFollowsAnEntryMadeOrRemovedElsewhere) {
    start();
    std::filesystem::create_directories(m_dir.file("config/autostart"));
    // The header alone is enough, because the mark depends on the entry being there and not on who
    // wrote it.
    writeBytes(entryPath(), "[Desktop Entry]\n");
    choose(TrayPress::Right, {""});
    EXPECT_TRUE(lastMenu().find("autostartItem")->checked);
    // Removed while the program runs and without a restart, so the state has to be looked up again
    // each time the menu opens.
    std::filesystem::remove(entryPath());
    choose(TrayPress::Right, {""});
    EXPECT_FALSE(lastMenu().find("autostartItem")->checked);
}

TEST_F(AutostartOptionTest, AFailureShowsInABoxAndChangesNothing) {
    start();
    // A regular file where the autostart folder belongs: not even root can write there.
    std::filesystem::create_directories(m_dir.file("config"));
    writeBytes(m_dir.file("config/autostart"), "mine");
    choose(TrayPress::Right, {"autostartItem"});
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(lastBox().request.kind, MessageBoxRequest::Kind::Error);
    EXPECT_EQ(lastBox().request.caption, "Plaudexカウンタ");
    // The message names the complete path of the entry that could not be written.
    EXPECT_NE(lastBox().request.text.find(entryPath() + " に書き込めません"), std::string::npos)
        << lastBox().request.text;
    // The mark must show the state that really holds, so a failed write leaves it off.
    EXPECT_FALSE(itemChecked("autostartItem"));
    EXPECT_EQ(readBytes(m_dir.file("config/autostart")), "mine");
    // The menus, and Exit with them, still work.
    EXPECT_TRUE(exitProgram());
}
#else
// Windows starts at log-on what the user's Run key names.
TEST_F(ProgramTest, TheLoginToggleWritesAndRemovesTheRunValueAndNoSetting) {
    // Reads the registry anew at each call; an empty result means that the value does not exist.
    const auto runValue = [] { return RunKeyValue(L"io.github.plaudex.Plaudex"); };
    start();
    choose(TrayPress::Right, {"autostartItem"});
    EXPECT_TRUE(itemChecked("autostartItem"));
    // Must be an ASSERT, since the next check dereferences the optional.
    ASSERT_TRUE(runValue().has_value());
    // The quotes keep a path with spaces together when Windows runs the value as a command line.
    EXPECT_EQ(*runValue(), L"\"" + std::filesystem::path(m_dir.file("plaudex")).wstring() + L"\"");
    choose(TrayPress::Right, {"autostartItem"});
    EXPECT_FALSE(itemChecked("autostartItem"));
    // Turning the option off removes the value itself rather than leaving an empty one.
    EXPECT_FALSE(runValue().has_value());
    EXPECT_TRUE(backend.boxes.empty());
}
#endif
