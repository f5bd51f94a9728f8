#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "behaviour/program_fixture.h"

namespace {

int g_commits = 0;
void countCommit(const std::string&) {
    ++g_commits;
}

// Two actions and a foreign section with a comment, as a user keeps them.
const char* const kStartFile =
    "; kept by hand\r\n"
    "[plaudex]\r\nPlaudex00=Walk\r\nPlaudex01=Read\r\nClickHistory=0\r\n"
    "[Walk]\r\nPoint=2\r\nGoal=100\r\nNowPoint=5\r\nCycle=0\r\n"
    "[Read]\r\nPoint=1\r\nNowPoint=3\r\nCycle=0\r\n"
    "[Notes]\r\nwho=me\r\n";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

class OutsideEditsTest : public ProgramTest {
protected:
    OutsideEditsTest() { onCommit(countCommit); }

    // An editor saving in place, a moment later than our last write: file systems
    // stamp times in ticks of a few milliseconds, and no person edits faster.
    void editInPlace(const std::string& bytes) {
        const auto before = std::filesystem::last_write_time(iniPath());
        writeBytes(iniPath(), bytes);
        std::filesystem::last_write_time(iniPath(), before + std::chrono::seconds(1));
    }
    // A sync tool or an editor that writes a new file and renames it over the old one.
    void replaceByRename(const std::string& bytes) {
        const std::string temp = iniPath() + ".sync-tmp";
        writeBytes(temp, bytes);
        std::filesystem::rename(temp, iniPath());
    }
};

TEST_F(OutsideEditsTest, EveryOutsideEditSurvivesTheNextCountAndTheExit) {
    const struct {
        const char* edit;
        std::function<void(const std::string&)> make;
        // Bytes the file must hold after the count and the exit.
        std::vector<std::string> kept;
    } cases[] = {
        {"another slot's points",
         [this](const std::string& f) { editInPlace(replaced(f, "NowPoint=3", "NowPoint=9")); },
         {"[Read]\r\nPoint=1\r\nNowPoint=9\r\n",
          "[Walk]\r\nPoint=2\r\nGoal=100\r\nNowPoint=7\r\n"}},
        {"the counted slot's own points and goal",
         [this](const std::string& f) {
             editInPlace(replaced(replaced(f, "NowPoint=5", "NowPoint=7"), "Goal=100", "Goal=200"));
         },
         {"[Walk]\r\nPoint=2\r\nGoal=200\r\nNowPoint=9\r\n"}},
        {"an outside rename with its new section",
         [this](const std::string& f) {
             editInPlace(replaced(f, "Plaudex01=Read", "Plaudex01=Study") +
                         "[Study]\r\nPoint=4\r\nNowPoint=40\r\nCycle=0\r\n");
         },
         {"Plaudex01=Study\r\n", "[Study]\r\nPoint=4\r\nNowPoint=40\r\n", "NowPoint=7\r\n"}},
        {"an option key",
         [this](const std::string& f) {
             editInPlace(replaced(f, "ClickHistory=0", "ClickHistory=1"));
         },
         {"ClickHistory=1\r\n", "NowPoint=7\r\n"}},
        {"a foreign section and a comment",
         [this](const std::string& f) {
             editInPlace(f + "; from the laptop\r\n[Other]\r\nx = 1\r\n");
         },
         {"; from the laptop\r\n[Other]\r\nx = 1\r\n", "NowPoint=7\r\n"}},
        {"the whole file replaced by rename",
         [this](const std::string& f) { replaceByRename(replaced(f, "NowPoint=5", "NowPoint=7")); },
         {"[Walk]\r\nPoint=2\r\nGoal=100\r\nNowPoint=9\r\n"}},
        {"the file deleted",
         [this](const std::string&) { std::filesystem::remove(iniPath()); },
         {"; kept by hand\r\n", "Plaudex01=Read\r\n", "[Read]\r\nPoint=1\r\nNowPoint=3\r\n",
          "[Walk]\r\nPoint=2\r\nGoal=100\r\nNowPoint=7\r\n", "[Notes]\r\nwho=me\r\n"}},
        {"the file emptied",
         [this](const std::string&) { editInPlace(""); },
         {"; kept by hand\r\n", "Plaudex01=Read\r\n", "[Read]\r\nPoint=1\r\nNowPoint=3\r\n",
          "[Walk]\r\nPoint=2\r\nGoal=100\r\nNowPoint=7\r\n", "[Notes]\r\nwho=me\r\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        writeBytes(iniPath(), kStartFile);
        std::filesystem::remove(logPath());
        start();
        c.make(ini());
        g_commits = 0;
        count(0);
        EXPECT_EQ(g_commits, 1);
        clock.set({2006, 8, 18, 21, 0, 0, 0});
        ASSERT_TRUE(exitProgram());
        const std::string after = ini();
        for (const std::string& bytes : c.kept) {
            EXPECT_NE(after.find(bytes), std::string::npos) << bytes << "\nin:\n" << after;
        }
        EXPECT_NE(after.find("LastExitDateTime=2006/08/18 21:00:00\r\n"), std::string::npos);
        // The history option as the file has it when the count is made.
        EXPECT_EQ(fileExists(logPath()), after.find("ClickHistory=1") != std::string::npos);
        newProcess();
        clock.set({2006, 8, 18, 9, 5, 3, 0});
    }
}

TEST_F(OutsideEditsTest, TheMenuShowsAnOutsideRenameAndThePauseOfTheIndexStays) {
    writeBytes(iniPath(), kStartFile);
    start();
    choose(TrayPress::Right, {"pauseItem1"});
    editInPlace(replaced(ini(), "Plaudex01=Read", "Plaudex01=Study"));
    choose(TrayPress::Left, {""});
    EXPECT_EQ(slot(1).name, "Study");
    EXPECT_NE(lastMenu().find("countItem1")->caption.find("Study"), std::string::npos);
    EXPECT_FALSE(lastMenu().find("countItem1")->enabled);
    EXPECT_TRUE(lastMenu().find("countItem0")->enabled);
}

TEST_F(OutsideEditsTest, FormOKStoresOnlyWhatThePersonChanged) {
    writeBytes(iniPath(), kStartFile);
    start();
    openForm(0);
    // Changed in the file while the form is open: kept, since the form did not touch it.
    editInPlace(replaced(ini(), "Goal=100", "Goal=300"));
    form.pointsPerCountSpin->setPosition(4);
    press(form.okButton);
    EXPECT_NE(ini().find("[Walk]\r\nPoint=4\r\nGoal=300\r\nNowPoint=5\r\n"), std::string::npos)
        << ini();
}

TEST_F(OutsideEditsTest, AMissingFileBesideAUsedLogIsReportedAndNotOverwritten) {
    writeBytes(logPath(), "2006/08/17 10:00:00,00000,00001,Walk,\r\n");
    start();
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_NE(lastBox().request.text.find(iniPath()), std::string::npos);
    EXPECT_FALSE(fileExists(iniPath()));
    // The file comes back (the sync tool catches up): its values are taken.
    writeBytes(iniPath(), kStartFile);
    count(0);
    EXPECT_NE(ini().find("[Walk]\r\nPoint=2\r\nGoal=100\r\nNowPoint=7\r\n"), std::string::npos);

    // Without a file and without an action, the exit writes nothing either.
    kill();
    std::filesystem::remove(iniPath());
    start();
    ASSERT_TRUE(exitProgram());
    EXPECT_FALSE(fileExists(iniPath()));
}
