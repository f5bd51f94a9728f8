#include "common/file_io.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "support/test_files.h"

namespace {

// A process id that no process has any more.
pid_t deadPid() {
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    return child;
}

}  // namespace

TEST(FileIoTest, AnAppendThatTheDiskCannotHoldLeavesNoPartOfItsLine) {
    TempDir dir;
    const std::string log = dir.file("plaudex.log");
    writeBytes(log, "first line\r\n");
    // A file size limit stands for a full disk: the write stops part way.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = old;
    tight.rlim_cur = 12 + 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    bool threw = false;
    try {
        AppendWholeOrNothing(log, std::string(51, 'x') + "\r\n");
    } catch (const std::system_error&) {
        threw = true;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(threw);
    EXPECT_EQ(readBytes(log), "first line\r\n");

    AppendWholeOrNothing(log, "second\r\n");
    EXPECT_EQ(readBytes(log), "first line\r\nsecond\r\n");
}

TEST(FileIoTest, StaleTemporariesGoUnlessTheirWriterStillRuns) {
    TempDir dir;
    const std::string ini = dir.file("plaudex.ini");
    writeBytes(ini, "[plaudex]\r\n");
    const std::string dead = std::to_string(deadPid());
    const std::string alive = std::to_string(getppid());
    const struct {
        std::string name;
        bool stays;
    } cases[] = {
        {".plaudex.ini." + dead + "-3.tmp", false}, {".plaudex.ini." + dead + "-12.tmp", false},
        {".plaudex.ini." + alive + "-1.tmp", true},  // its writer may still be at work
        {".other.ini." + dead + "-1.tmp", true},     // another file's
        {".plaudex.ini.notes.tmp", true},            // not a name we make
        {"plaudex.ini." + dead + "-1.tmp", true},
    };
    for (const auto& c : cases) {
        writeBytes(dir.file(c.name), "partial");
    }
    RemoveStaleTemporaries(ini);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileExists(dir.file(c.name)), c.stays);
    }
    EXPECT_EQ(readBytes(ini), "[plaudex]\r\n");
}

// Someone who may write to the folder where our file belongs plants a link there to a
// file of the user's: no write of ours may land on that file.
TEST(FileIoTest, APlantedLinkIsFollowedOnlyWhenItAndItsFolderAreTheUsersAlone) {
    TempDir dir;
    const std::string victim = dir.file("victim");
    enum class Write { Replace, Append, ReplaceLink };
    const struct {
        const char* what;
        mode_t folderMode;
        bool otherOwner;  // the link belongs to another user
        Write write;
        bool throughLink;  // the victim is written (else: an error, or the link replaced)
    } cases[] = {
        {"INI, own folder", 0700, false, Write::Replace, true},
        {"log, own folder", 0755, false, Write::Append, true},
        {"INI, folder anyone may write", 0777, false, Write::Replace, false},
        {"INI, sticky folder like /tmp", 01777, false, Write::Replace, false},
        {"log, sticky folder like /tmp", 01777, false, Write::Append, false},
        {"log, folder the group may write", 0770, false, Write::Append, false},
        {"INI, another user's link", 0700, true, Write::Replace, false},
        {"report, own folder", 0700, false, Write::ReplaceLink, false},
        {"report, sticky folder", 01777, false, Write::ReplaceLink, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherOwner && geteuid() != 0) {
            continue;  // only root may give a link away
        }
        writeBytes(victim, "precious\n");
        const std::string folder = dir.file("f" + std::to_string(n++));
        std::filesystem::create_directory(folder);
        chmod(folder.c_str(), c.folderMode);
        const std::string file = folder + "/plaudex.ini";
        ASSERT_EQ(symlink(victim.c_str(), file.c_str()), 0);
        if (c.otherOwner) {
            ASSERT_EQ(lchown(file.c_str(), 65534, 65534), 0);
        }
        bool threw = false;
        try {
            switch (c.write) {
                case Write::Replace:
                    ReplaceFileAtomically(file, {"new\n"});
                    break;
                case Write::Append:
                    AppendWholeOrNothing(file, "new\n");
                    break;
                case Write::ReplaceLink:
                    ReplaceFileAtomically(file, {"new\n"}, LinkRule::Replace);
                    break;
            }
        } catch (const std::system_error& e) {
            threw = true;
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
        }
        if (c.throughLink) {
            EXPECT_FALSE(threw);
            EXPECT_NE(readBytes(victim), "precious\n");
            EXPECT_TRUE(std::filesystem::is_symlink(file));
        } else {
            EXPECT_EQ(readBytes(victim), "precious\n");
            // Refused with an error, or the link itself replaced by a file of ours.
            EXPECT_EQ(threw, c.write != Write::ReplaceLink);
            EXPECT_EQ(std::filesystem::is_symlink(file), threw);
        }
        std::filesystem::remove(file);
    }
}

TEST(FileIoTest, AStreamedFileAppearsWholeWithTheUsualModeAndADroppedOneLeavesNothing) {
    TempDir dir;
    const std::string file = dir.file("report.csv");
    const mode_t old = umask(027);
    {
        AtomicFileWriter writer(file, LinkRule::Replace);
        for (int i = 0; i < 300'000; ++i) {
            writer.write("0123456789");
        }
        // Nothing shows before the commit.
        EXPECT_FALSE(fileExists(file));
        writer.commit();
    }
    EXPECT_EQ(umask(old), 027);  // never changed on the way
    EXPECT_EQ(std::filesystem::file_size(file), 3'000'000u);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    {
        AtomicFileWriter dropped(file, LinkRule::Replace);
        dropped.write("half");
    }
    EXPECT_EQ(std::filesystem::file_size(file), 3'000'000u);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}
