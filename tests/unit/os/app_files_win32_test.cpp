#include <gtest/gtest.h>
#include <windows.h>

#include "base/wide_text.h"
#include "os/app_files.h"
#include "os/installed_layout.h"
#include "support/test_files.h"

// Paths come from GetModuleFileNameW with backslashes; the files stay beside the
// program wherever it is, even in a folder nobody may write (the usual error shows
// when a save fails).
TEST(AppFilesWin32, TheFilesAreBesideTheProgramWithEitherSlash) {
    const struct {
        const char* exe;
        const char* ini;
        const char* log;
        const char* help;
    } cases[] = {
        {"C:\\Tools\\カウンタ\\plaudex.exe", "C:\\Tools\\カウンタ\\plaudex.ini",
         "C:\\Tools\\カウンタ\\plaudex.log", "C:\\Tools\\カウンタ\\plaudex11a.txt"},
        {"C:\\Program Files\\p.x\\counter.exe", "C:\\Program Files\\p.x\\counter.ini",
         "C:\\Program Files\\p.x\\counter.log", "C:\\Program Files\\p.x\\plaudex11a.txt"},
        {"D:/mixed\\dir/plaudex.exe", "D:\\mixed\\dir\\plaudex.ini", "D:\\mixed\\dir\\plaudex.log",
         "D:\\mixed\\dir\\plaudex11a.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe);
        const AppFiles files = ResolveAppFiles(c.exe);
        EXPECT_FALSE(files.installed);
        EXPECT_EQ(files.iniFileName, c.ini);
        EXPECT_EQ(files.logFileName, c.log);
        EXPECT_EQ(files.helpFileName, c.help);
    }
    EXPECT_EQ(ChangeFileExt("C:\\a.b\\plaudex", ".ini"), "C:\\a.b\\plaudex.ini");
    EXPECT_EQ(ResolveAppFiles("C:\\x\\Counter.exe").sectionName, "Counter");
}

// Installed or portable by what lies beside the executable: the installer's marker
// sends the INI and the log to %APPDATA%\plaudex, an INI named like the executable
// keeps a copy portable even then, and a bare (unzipped) copy is portable.
TEST(AppFilesWin32, TheInstallersMarkerMeansInstalledUnlessAnIniIsBeside) {
    TempDir dir;
    const std::string appData = dir.file("ローミング");
    ASSERT_TRUE(SetEnvironmentVariableW(L"APPDATA", toWide(appData).c_str()));
    const struct {
        const char* what;
        std::vector<std::string> beside;
        bool installed;
    } cases[] = {
        {"neither: an unzipped copy", {}, false},
        {"the marker alone", {InstalledMarkerName}, true},
        {"the marker and an INI", {InstalledMarkerName, "plaudex.ini"}, false},
        {"an INI alone", {"plaudex.ini"}, false},
        {"a log beside is no INI", {InstalledMarkerName, "plaudex.log"}, true},
        {"an INI of another name", {InstalledMarkerName, "other.ini"}, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir.file("プログラム" + std::to_string(n++));
        CreateDirectoryW(toWide(folder).c_str(), nullptr);
        for (const auto& name : c.beside) {
            writeBytes(folder + "\\" + name, "x");
        }
        const AppFiles files = ResolveAppFiles(folder + "\\plaudex.exe");
        EXPECT_EQ(files.installed, c.installed);
        const std::string place = c.installed ? appData + "\\plaudex\\" : folder + "\\";
        EXPECT_EQ(files.iniFileName, place + "plaudex.ini");
        EXPECT_EQ(files.logFileName, place + "plaudex.log");
        // Help stays beside the program in both modes, and a login entry names it in full.
        EXPECT_EQ(files.helpFileName, folder + "\\plaudex11a.txt");
        EXPECT_EQ(AutostartProgram(files), folder + "\\plaudex.exe");
    }
    // A marker that is a folder is no marker.
    const std::string odd = dir.file("odd");
    CreateDirectoryW(toWide(odd).c_str(), nullptr);
    CreateDirectoryW(toWide(odd + "\\" + InstalledMarkerName).c_str(), nullptr);
    EXPECT_FALSE(ResolveAppFiles(odd + "\\plaudex.exe").installed);
    SetEnvironmentVariableW(L"APPDATA", nullptr);
}
