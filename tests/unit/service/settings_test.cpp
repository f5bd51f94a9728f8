#include "model/settings.h"

#include <functional>
#include <gtest/gtest.h>

#include "os/app_files.h"
#include "os/exe_path.h"
#include "service/ini_store.h"
#include "support/test_files.h"

namespace {

// The settings section of the test's INI file, read and written by the store as the
// program does: each save writes what changed since the file was last read or written.
class SettingsOnFile : public Settings {
public:
    SettingsOnFile()
        : m_store(*this, m_slots, CurrentAppFiles().iniFileName, CurrentAppFiles().sectionName) {
        Load();
    }
    void Load() { m_store.Load(); }
    void Save(const std::function<void(Settings&)>& change) {
        m_store.Commit([&] { change(*this); });
    }

private:
    RewardSlots m_slots{};
    IniStore m_store;
};

}  // namespace

class SettingsTest : public testing::Test {
protected:
    // m_dir is already constructed when this body runs. The path must be set before a test builds
    // a SettingsOnFile, whose constructor reads the file.
    SettingsTest() { SetExecutablePathForTesting(m_dir.file("plaudex")); }
    ~SettingsTest() override { SetExecutablePathForTesting(""); }
    std::string iniPath() const { return m_dir.file("plaudex.ini"); }
    TempDir m_dir;
};

TEST_F(SettingsTest, FileNamesFollowTheExecutable) {
    const AppFiles files = ResolveAppFiles(m_dir.file("tools/plaudex"));
    // The dot in the directory b.c is not taken for an extension: .ini is added after plaudex.
    EXPECT_EQ(ChangeFileExt("/a/b.c/plaudex", ".ini"), "/a/b.c/plaudex.ini");
    EXPECT_EQ(ChangeFileExt("/a/plaudex.exe", ".log"), "/a/plaudex.log");
    EXPECT_EQ(CurrentAppFiles().iniFileName, iniPath());
    EXPECT_EQ(CurrentAppFiles().sectionName, "plaudex");
    EXPECT_EQ(ResolveAppFiles("/opt/x/counter.bin").sectionName, "counter");
    // The path comes back with the system's own separators.
    const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    EXPECT_EQ(files.helpFileName, m_dir.file("tools") + separator + "plaudex11a.txt");
}

TEST_F(SettingsTest, AFirstRunHasTheResetValuesAndSavesAllEighteenKeys) {
    SettingsOnFile settings;
    EXPECT_TRUE(settings.showCountStatus);
    EXPECT_FALSE(settings.clickHistory);
    EXPECT_EQ(settings.startCount, 0);
    EXPECT_EQ(settings.actionNames[9], "");
    settings.Save([](Settings& s) { s.startCount = 1; });
    std::string expected =
        "[plaudex]\r\nInstallDateTime=\r\nLastExeDateTime=\r\n"
        "LastExitDateTime=\r\nExeCounter=1\r\nAllClickCounter=0\r\n"
        "AllPointCounter=0\r\n";
    for (int i = 0; i < 10; ++i) {
        expected += "Plaudex0" + std::to_string(i) + "=\r\n";
    }
    expected += "NowPointHide=1\r\nClickHistory=0\r\n";
    EXPECT_EQ(readBytes(iniPath()), expected);
}

TEST_F(SettingsTest, SaveWritesOnlyWhatDiffersAndKeepsOddButEqualValues) {
    // 5 is true, 0x10 is 16, " -7" is -7: all equal to memory, so left as they are.
    writeBytes(iniPath(), sjis("[plaudex]\r\nNowPointHide=5\r\nExeCounter=0x10\r\n"
                               "AllClickCounter= -7\r\nAllPointCounter=many\r\n"
                               "Plaudex00=散歩\r\n"));
    SettingsOnFile settings;
    EXPECT_EQ(settings.startCount, 16);
    EXPECT_EQ(settings.allClickCount, -7);
    EXPECT_EQ(settings.allPointCount, 0);
    EXPECT_EQ(settings.actionNames[0], "散歩");
    settings.Load();  // a second load changes nothing
    EXPECT_EQ(settings.startCount, 16);
    // Another key changes; these read as memory holds them and stay as they are, even
    // the one that does not read as a number.
    settings.Save([](Settings& s) { s.lastExitedAt = "2006/08/18 09:05:03"; });
    const std::string saved = readBytes(iniPath());
    EXPECT_NE(saved.find("NowPointHide=5\r\n"), std::string::npos);
    EXPECT_NE(saved.find("ExeCounter=0x10\r\n"), std::string::npos);
    EXPECT_NE(saved.find("AllClickCounter= -7\r\n"), std::string::npos);
    EXPECT_NE(saved.find("AllPointCounter=many\r\n"), std::string::npos);
    EXPECT_NE(saved.find("LastExitDateTime=2006/08/18 09:05:03\r\n"), std::string::npos);

    settings.Save([](Settings& s) {
        s.showCountStatus = false;
        s.allClickCount = -2147483647 - 1;
        s.allPointCount = 3;
    });
    SettingsOnFile again;
    EXPECT_FALSE(again.showCountStatus);
    EXPECT_EQ(again.allClickCount, -2147483647 - 1);
    EXPECT_NE(readBytes(iniPath()).find("NowPointHide=0\r\n"), std::string::npos);
    EXPECT_NE(readBytes(iniPath()).find("AllPointCounter=3\r\n"), std::string::npos);
}

TEST_F(SettingsTest, ADeletedKeyComesBackWhenItChanges) {
    SettingsOnFile settings;
    settings.Save([](Settings& s) { s.startCount = 1; });
    std::string bytes = readBytes(iniPath());
    bytes.erase(bytes.find("ClickHistory=0\r\n"));
    writeBytes(iniPath(), bytes);
    settings.Save([](Settings& s) { s.clickHistory = true; });
    EXPECT_NE(readBytes(iniPath()).find("ClickHistory=1\r\n"), std::string::npos);
}

// The day start and what the icon shows are kept only once the person chose them: a
// file without the key stays without it, as files of earlier versions and of the Windows
// program are; a choice changed back is kept as chosen.
TEST_F(SettingsTest, ChoicesOlderFilesLackAreWrittenOnlyOnceChosen) {
    const struct {
        const char* key;
        std::int32_t Settings::*field;
        std::int32_t chosen;
    } cases[] = {
        {"DayStartHour", &Settings::dayStartHour, 4},
        {"IconShows", &Settings::iconShows, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        writeBytes(iniPath(), "[plaudex]\r\nExeCounter=1\r\n");
        SettingsOnFile settings;
        EXPECT_EQ(settings.*c.field, 0);
        settings.Save([](Settings& s) { s.startCount = 2; });
        EXPECT_EQ(readBytes(iniPath()), "[plaudex]\r\nExeCounter=2\r\n");
        settings.Save([&](Settings& s) { s.*c.field = c.chosen; });
        const std::string key = c.key;
        EXPECT_EQ(readBytes(iniPath()),
                  "[plaudex]\r\nExeCounter=2\r\n" + key + "=" + std::to_string(c.chosen) + "\r\n");
        SettingsOnFile again;
        EXPECT_EQ(again.*c.field, c.chosen);
        again.Save([&](Settings& s) { s.*c.field = 0; });
        EXPECT_EQ(readBytes(iniPath()), "[plaudex]\r\nExeCounter=2\r\n" + key + "=0\r\n");
    }
}
