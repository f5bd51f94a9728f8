/*
 * Checks TIniter, which finds its INI file from the executable's path, loads it when constructed
 * and, when destroyed, saves if something changed since its last save. The fixture moves that path
 * into a temporary directory. Several tests alter the file by hand between calls, which shows the
 * difference between the two ways of saving: Save compares with the file's present content, while
 * the destructor goes by changes made in memory. The last test covers the name accessors of
 * TOption without a file.
 */
#include "store/settings.h"

#include <gtest/gtest.h>

#include "common/exe_path.h"
#include "common/ini_file.h"
#include "store/app_files.h"
#include "support/test_files.h"

class SettingsTest : public testing::Test {
protected:
    // This must come before a test constructs a TIniter, which takes its file name from this path.
    SettingsTest() { SetExecutablePathForTesting(m_dir.file("plaudex")); }
    // A TIniter local to a test is already destroyed when this runs, so its last save still went
    // to the temporary directory.
    ~SettingsTest() override { SetExecutablePathForTesting(""); }
    std::string iniPath() const { return m_dir.file("plaudex.ini"); }
    TempDir m_dir;
};

TEST_F(SettingsTest, FileNamesFollowTheExecutable) {
    const AppFiles files = ResolveAppFiles(m_dir.file("tools/plaudex"));
    EXPECT_EQ(ChangeFileExt("/a/b.c/plaudex", ".ini"), "/a/b.c/plaudex.ini");
    EXPECT_EQ(ChangeFileExt("/a/plaudex.exe", ".log"), "/a/plaudex.log");
    TIniter settings;
    EXPECT_EQ(settings.GetIniFileName(), iniPath());
    EXPECT_EQ(settings.GetSectionName(), "plaudex");
    // The section is named after the program without its extension, so a renamed program uses
    // another section.
    EXPECT_EQ(ResolveAppFiles("/opt/x/counter.bin").sectionName, "counter");
    // The path comes back with the system's own separators.
    const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    EXPECT_EQ(files.helpFileName, m_dir.file("tools") + separator + "plaudex11a.txt");
}

TEST_F(SettingsTest, AFirstRunHasTheResetValuesAndSavesAllEighteenKeys) {
    TIniter settings;
    EXPECT_TRUE(settings.GetNowPointHide());
    EXPECT_FALSE(settings.GetClickHistory());
    EXPECT_EQ(settings.GetExeCounter(), 0);
    EXPECT_EQ(settings.GetPlaudex09(), "");
    settings.Save();
    std::string expected =
        "[plaudex]\r\nInstallDateTime=\r\nLastExeDateTime=\r\n"
        "LastExitDateTime=\r\nExeCounter=0\r\nAllClickCounter=0\r\n"
        "AllPointCounter=0\r\n";
    for (int i = 0; i < 10; ++i) {
        expected += "Plaudex0" + std::to_string(i) + "=\r\n";
    }
    expected += "NowPointHide=1\r\nClickHistory=0\r\n";
    // The bytes are compared whole, so the order of the keys and the CRLF line ends count as well.
    EXPECT_EQ(readBytes(iniPath()), expected);
}

TEST_F(SettingsTest, SaveWritesOnlyWhatDiffersAndKeepsOddButEqualValues) {
    // 5 is true, 0x10 is 16, " -7" is -7: all equal to memory, so left as they are.
    writeBytes(iniPath(), sjis("[plaudex]\r\nNowPointHide=5\r\nExeCounter=0x10\r\n"
                               "AllClickCounter= -7\r\nAllPointCounter=many\r\n"
                               "Plaudex00=散歩\r\n"));
    TIniter settings;
    EXPECT_EQ(settings.GetExeCounter(), 16);
    EXPECT_EQ(settings.GetAllClickCounter(), -7);
    EXPECT_EQ(settings.GetAllPointCounter(), 0);
    EXPECT_EQ(settings.GetPlaudex00(), "散歩");
    settings.Load();  // a second load changes nothing
    EXPECT_EQ(settings.GetExeCounter(), 16);
    settings.Save();
    const std::string saved = readBytes(iniPath());
    EXPECT_NE(saved.find("NowPointHide=5\r\n"), std::string::npos);
    EXPECT_NE(saved.find("ExeCounter=0x10\r\n"), std::string::npos);
    EXPECT_NE(saved.find("AllClickCounter= -7\r\n"), std::string::npos);
    EXPECT_NE(saved.find("AllPointCounter=0\r\n"), std::string::npos);  // not a number: rewritten

    // The value now differs from the 5 in the file, so this save does rewrite the key, as 0.
    settings.SetNowPointHide(false);
    settings.SetAllClickCounter(-2147483647 - 1);
    settings.Save();
    // A second object has only the file to read from, so the values it shows did reach the disk.
    TIniter again;
    EXPECT_FALSE(again.GetNowPointHide());
    EXPECT_EQ(again.GetAllClickCounter(), -2147483647 - 1);
    EXPECT_NE(readBytes(iniPath()).find("NowPointHide=0\r\n"), std::string::npos);
}

TEST_F(SettingsTest, ADeletedKeyComesBackEvenWithItsDefault) {
    TIniter settings;
    settings.Save();
    std::string bytes = readBytes(iniPath());
    bytes.erase(bytes.find("ClickHistory=0\r\n"));
    writeBytes(iniPath(), bytes);
    // Nothing was set since the first save, yet Save must still look at the file and write the
    // absent key.
    settings.Save();
    EXPECT_NE(readBytes(iniPath()).find("ClickHistory=0\r\n"), std::string::npos);
}

TEST_F(SettingsTest, DestructionSavesOnlyWhatChangedSinceTheLastSave) {
    {
        TIniter settings;
        settings.Save();
        // The file changes behind the object's back, after its save. A write by the destructor
        // would put ExeCounter back to 0 and bring back the other keys.
        writeBytes(iniPath(), "[plaudex]\r\nExeCounter=7\r\n");
    }
    EXPECT_EQ(readBytes(iniPath()), "[plaudex]\r\nExeCounter=7\r\n");
    {
        TIniter settings;
        // The object has loaded 7, and this save fills in the missing keys, so the 8 set next is
        // the one change left for the destructor to write.
        settings.Save();
        settings.SetExeCounter(8);
    }
    EXPECT_NE(readBytes(iniPath()).find("ExeCounter=8\r\n"), std::string::npos);
}

TEST_F(SettingsTest, TheNameKeysGoThroughTheirOwnAccessors) {
    TOption option;
    for (int i = 0; i < 10; ++i) {
        // The indexed setter and the numbered getters must reach the same values: what is set at
        // index 7 is read back by GetPlaudex07.
        option.SetPlaudexName(i, "n" + std::to_string(i));
    }
    EXPECT_EQ(option.GetPlaudex00(), "n0");
    EXPECT_EQ(option.GetPlaudex07(), "n7");
    EXPECT_EQ(option.GetPlaudexName(9), "n9");
    // Clear gives the reset values and not plain zeros: the names become empty, but NowPointHide
    // is true.
    option.Clear();
    EXPECT_EQ(option.GetPlaudex07(), "");
    EXPECT_TRUE(option.GetNowPointHide());
}
