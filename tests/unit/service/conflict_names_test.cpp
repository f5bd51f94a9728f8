#include "service/conflict_names.h"

#include <gtest/gtest.h>

#include "support/test_files.h"

namespace {

struct NameCase {
    const char* candidate;
    const char* file;
    std::optional<SyncTool> tool;
};

const NameCase kNames[] = {
    // Syncthing, with and without the device.
    {"plaudex.sync-conflict-20261214-101500-ABCDEF1.ini", "plaudex.ini", SyncTool::Syncthing},
    {"plaudex.sync-conflict-20261214-101500.ini", "plaudex.ini", SyncTool::Syncthing},
    {"plaudex.sync-conflict-20261214-101500-ABCDEF1.log", "plaudex.log", SyncTool::Syncthing},
    // Dropbox, with and without a number after the date, either apostrophe.
    {"plaudex (Ann's conflicted copy 2026-12-14).ini", "plaudex.ini", SyncTool::Dropbox},
    {"plaudex (Ann's conflicted copy 2026-12-14 (1)).ini", "plaudex.ini", SyncTool::Dropbox},
    {"plaudex (Ann's conflicted copy 2026-12-14 2).log", "plaudex.log", SyncTool::Dropbox},
    {"plaudex (Ann\xE2\x80\x99s conflicted copy 2026-12-14).ini", "plaudex.ini", SyncTool::Dropbox},
    // Nextcloud, with and without the user, and the older clients' form.
    {"plaudex (conflicted copy 2026-12-14 101500).ini", "plaudex.ini", SyncTool::Nextcloud},
    {"plaudex (conflicted copy ann 2026-12-14 101500).ini", "plaudex.ini", SyncTool::Nextcloud},
    {"plaudex_conflict-20261214-101500.log", "plaudex.log", SyncTool::Nextcloud},
    // OneDrive: the computer's name, then -2 to -10.
    {"plaudex-DESKTOP-AB12CD3.ini", "plaudex.ini", SyncTool::OneDrive},
    {"plaudex-LAPTOP.ini", "plaudex.ini", SyncTool::OneDrive},
    {"plaudex-LAPTOP-2.ini", "plaudex.ini", SyncTool::OneDrive},
    {"plaudex-LAPTOP-10.log", "plaudex.log", SyncTool::OneDrive},
    // Google Drive.
    {"plaudex (1).ini", "plaudex.ini", SyncTool::GoogleDrive},
    {"plaudex (12).log", "plaudex.log", SyncTool::GoogleDrive},
    // Another program's stem (a renamed executable keeps its own files).
    {"plaudexx.sync-conflict-20261214-101500-ABCDEF1.ini", "plaudex.ini", std::nullopt},
    {"other.sync-conflict-20261214-101500-ABCDEF1.ini", "plaudex.ini", std::nullopt},
    {"xplaudex (1).ini", "plaudex.ini", std::nullopt},
    // The INI's copy is not the log's, nor the other way round.
    {"plaudex.sync-conflict-20261214-101500-ABCDEF1.log", "plaudex.ini", std::nullopt},
    {"plaudex (1).ini", "plaudex.log", std::nullopt},
    // The file itself, temporary files (ours, an editor's, Syncthing's), our folders.
    {"plaudex.ini", "plaudex.ini", std::nullopt},
    {"plaudex.ini.tmp", "plaudex.ini", std::nullopt},
    {".plaudex.ini.1234-0.tmp", "plaudex.ini", std::nullopt},
    {".plaudex.ini.lock", "plaudex.ini", std::nullopt},
    {".syncthing.plaudex.ini.tmp", "plaudex.ini", std::nullopt},
    {"~syncthing~plaudex.ini.tmp", "plaudex.ini", std::nullopt},
    {"plaudex.merged", "plaudex.ini", std::nullopt},
    {"plaudex.journal", "plaudex.ini", std::nullopt},
    // Broken shapes: digits missing, a device of the wrong length, no date.
    {"plaudex.sync-conflict-2026121-101500.ini", "plaudex.ini", std::nullopt},
    {"plaudex.sync-conflict-20261214-101500-ABC.ini", "plaudex.ini", std::nullopt},
    {"plaudex (Ann's conflicted copy).ini", "plaudex.ini", std::nullopt},
    {"plaudex (conflicted copy 2026-12-14).ini", "plaudex.ini", std::nullopt},
    {"plaudex_conflict-20261214.ini", "plaudex.ini", std::nullopt},
    // OneDrive's shape, but no computer's name: all digits, a hyphen too many, -11.
    {"plaudex-2.ini", "plaudex.ini", std::nullopt},
    {"plaudex-.ini", "plaudex.ini", std::nullopt},
    {"plaudex--PC.ini", "plaudex.ini", std::nullopt},
    {"plaudex-A-VERY-LONG-COMPUTER-NAME.ini", "plaudex.ini", std::nullopt},
    {"plaudex (0).ini", "plaudex.ini", std::nullopt},
    {"plaudex (01).ini", "plaudex.ini", std::nullopt},
    {"plaudex ().ini", "plaudex.ini", std::nullopt},
};

TEST(ConflictNames, EachToolsPatternAgainstTheFilesOwnStemOnly) {
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(std::string(c.candidate) + " against " + c.file);
        const auto found = ClassifyConflictName(c.candidate, c.file, false);
        ASSERT_EQ(found.has_value(), c.tool.has_value());
        if (found) {
            EXPECT_EQ(found->tool, *c.tool);
            EXPECT_EQ(found->ambiguous,
                      *c.tool == SyncTool::OneDrive || *c.tool == SyncTool::GoogleDrive);
        }
    }
}

TEST(ConflictNames, CaseCountsOnlyWhereFileNamesTellItApart) {
    EXPECT_FALSE(ClassifyConflictName("Plaudex (1).INI", "plaudex.ini", false));
    EXPECT_TRUE(ClassifyConflictName("Plaudex (1).INI", "plaudex.ini", true));
}

// OneDrive's and Google Drive's names are also a renamed program's own files; the folder
// decides.
TEST(ConflictNames, AmbiguousNamesNeedOurSettingsSectionAndNoProgramOfThatName) {
    TempDir dir;
    const std::string ours =
        "[plaudex]\r\nExeCounter=3\r\nPlaudex00=Walk\r\n[Walk]\r\nNowPoint=1\r\n";
    writeBytes(dir.file("plaudex.ini"), ours);
    // A real OneDrive copy, and one of its log.
    writeBytes(dir.file("plaudex-DESKTOP-1.ini"), ours);
    writeBytes(dir.file("plaudex-DESKTOP-1.log"), "2026/12/14 10:00:00 00000 => 00001 x\r\n");
    // plaudex-work.exe's own settings: its section is named after itself.
    writeBytes(dir.file("plaudex-work.ini"), "[plaudex-work]\r\nExeCounter=9\r\n");
    writeBytes(dir.file("plaudex-work.log"), "2026/12/14 10:00:00 00000 => 00001 x\r\n");
    // A second download of the program beside its INI, which looks like ours.
    writeBytes(dir.file("plaudex (1).exe"), "MZ");
    writeBytes(dir.file("plaudex (1).ini"), ours);
    // A Google Drive copy without a program beside it.
    writeBytes(dir.file("plaudex (2).ini"), ours);
    // An INI of the name that is no settings file at all.
    writeBytes(dir.file("plaudex-NOTES.ini"), "[Walk]\r\nNowPoint=1\r\n");
    // Unambiguous names need no such look.
    writeBytes(dir.file("plaudex.sync-conflict-20261214-101500.ini"), "junk");

    EXPECT_EQ(FindConflictCopies(dir.path(), "plaudex.ini", "plaudex"),
              (std::vector<std::string>{"plaudex (2).ini", "plaudex-DESKTOP-1.ini",
                                        "plaudex.sync-conflict-20261214-101500.ini"}));
    EXPECT_EQ(FindConflictCopies(dir.path(), "plaudex.log", "plaudex"),
              (std::vector<std::string>{"plaudex-DESKTOP-1.log"}));
}

}  // namespace
