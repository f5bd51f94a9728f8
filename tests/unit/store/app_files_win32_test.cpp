#include <gtest/gtest.h>

#include "store/app_files.h"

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
