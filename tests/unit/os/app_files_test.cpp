#include "os/app_files.h"

#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <vector>

#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

// One layout on disk: the files that exist (relative to a fresh folder), the executable
// among them, and where the program must then keep its files.
struct LayoutCase {
    const char* what;
    std::vector<std::string> files;
    std::string executable;
    // Folders made read-only after the files are in place.
    std::vector<std::string> readOnly;
    bool installed;
    std::string ini;  // "" means beside the executable
    std::string log;
};

}  // namespace

class AppFilesLayoutTest : public testing::TestWithParam<LayoutCase> {
protected:
    AppFilesLayoutTest() {
        setenv("XDG_CONFIG_HOME", m_dir.file("config").c_str(), 1);
        setenv("XDG_STATE_HOME", m_dir.file("state").c_str(), 1);
    }
    ~AppFilesLayoutTest() override {
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_STATE_HOME");
    }
    TempDir m_dir;
};

TEST_P(AppFilesLayoutTest, TheLayoutDecidesWhereTheFilesLive) {
    const LayoutCase& c = GetParam();
    for (const auto& file : c.files) {
        fs::create_directories(fs::path(m_dir.file(file)).parent_path());
        writeBytes(m_dir.file(file), "x");
    }
    for (const auto& folder : c.readOnly) {
        fs::permissions(m_dir.file(folder),
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    const std::string exe = m_dir.file(c.executable);
    const AppFiles files = ResolveAppFiles(exe);

    EXPECT_EQ(files.installed, c.installed);
    EXPECT_EQ(files.iniFileName, c.ini.empty() ? ChangeFileExt(exe, ".ini") : m_dir.file(c.ini));
    EXPECT_EQ(files.logFileName, c.log.empty() ? ChangeFileExt(exe, ".log") : m_dir.file(c.log));
    EXPECT_EQ(files.sectionName, "plaudex");
    EXPECT_EQ(files.helpFileName, fs::path(exe).parent_path().string() + "/plaudex11a.txt");
    EXPECT_EQ(files.installedHelpFileName,
              fs::path(exe).parent_path().parent_path().string() + "/share/plaudex/plaudex11a.txt");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, AppFilesLayoutTest,
    testing::Values(
        LayoutCase{"install tree",
                   {"usr/bin/plaudex", "usr/share/plaudex/plaudex11a.txt"},
                   "usr/bin/plaudex",
                   {},
                   true,
                   "config/plaudex/plaudex.ini",
                   "state/plaudex/plaudex.log"},
        // A prefix the user owns is still an install tree: write access decides nothing.
        LayoutCase{"home prefix",
                   {"home/.local/bin/plaudex", "home/.local/share/plaudex/plaudex11a.txt"},
                   "home/.local/bin/plaudex",
                   {},
                   true,
                   "config/plaudex/plaudex.ini",
                   "state/plaudex/plaudex.log"},
        LayoutCase{"portable folder with its help",
                   {"stick/plaudex", "stick/plaudex11a.txt"},
                   "stick/plaudex",
                   {},
                   false,
                   "",
                   ""},
        // Not writable, and no install tree: portable all the same.
        LayoutCase{
            "read-only portable folder", {"cd/plaudex"}, "cd/plaudex", {"cd"}, false, "", ""},
        // The user's INI beside the program wins over everything, its folder read-only.
        LayoutCase{"read-only install tree with an INI beside the program",
                   {"ro/bin/plaudex", "ro/bin/plaudex.ini", "ro/share/plaudex/plaudex11a.txt"},
                   "ro/bin/plaudex",
                   {"ro/bin"},
                   false,
                   "",
                   ""},
        // A data folder without the help text is not an install tree of ours.
        LayoutCase{"bin beside a foreign share",
                   {"opt/bin/plaudex", "opt/share/plaudex/other.txt"},
                   "opt/bin/plaudex",
                   {},
                   false,
                   "",
                   ""}),
    [](const testing::TestParamInfo<LayoutCase>& info) {
        std::string name;
        for (char ch : std::string(info.param.what)) {
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

// A login entry starts by name only what a search of PATH finds as this very program.
TEST(AutostartProgram, TheNameWhenPathFindsThisProgramElseTheAbsolutePath) {
    TempDir dir;
    for (const char* file : {"prefix/bin/plaudex", "other/plaudex", "app/Plaudex.AppImage"}) {
        fs::create_directories(fs::path(dir.file(file)).parent_path());
        writeBytes(dir.file(file), "x");
    }
    fs::create_directories(dir.file("links"));
    fs::create_symlink(dir.file("prefix/bin/plaudex"), dir.file("links/plaudex"));
    AppFiles files;
    files.executablePath = dir.file("prefix/bin/plaudex");
    const std::string bin = dir.file("prefix/bin");
    const std::string appImage = dir.file("app/Plaudex.AppImage");
    const struct {
        const char* what;
        std::string path;
        std::string appImage;
        std::string expected;
    } cases[] = {
        {"on PATH", "/usr/bin:" + bin, "", "plaudex"},
        {"on PATH through a link", dir.file("links") + ":/usr/bin", "", "plaudex"},
        {"not on PATH (~/opt, /opt)", "/usr/bin:/bin", "", files.executablePath},
        {"another plaudex found first", dir.file("other") + ":" + bin, "", files.executablePath},
        {"only through a relative entry", "prefix/bin:.", "", files.executablePath},
        {"empty PATH", "", "", files.executablePath},
        {"under an AppImage", bin, appImage, appImage},
        {"APPIMAGE names nothing", bin, dir.file("app/gone.AppImage"), "plaudex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AutostartProgram(files, c.path, c.appImage), c.expected);
    }
}
