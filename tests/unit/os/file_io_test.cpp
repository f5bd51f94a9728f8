#include "os/file_io.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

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

// Another process of ours appending its own line, as AppendWholeOrNothing would.
void appendAsAnotherProcess(const std::string& path, const std::string& line) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(fd);
}

// What happens at the n-th time a step is asked (counted per step, from 1): another
// process appends a line first, when one is given, then the step meets `fault`.
struct Moment {
    FileStep step;
    int time;
    std::string othersLine;
    FileFault fault;
};

FileFault failWith(std::errc error) {
    return {std::make_error_code(error), std::nullopt};
}
FileFault shortWrite(std::size_t bytes) {
    return {{}, bytes};
}

}  // namespace

// What the disk or another writer does part way through a save, an append or a read; each
// row injects it through the layer's seam and says what the file must hold then.
TEST(FileIoTest, AFaultPartWayLeavesTheFileAsItMustBe) {
    enum class Op { Replace, Append, Read };
    const struct Case {
        const char* what;
        Op op;
        std::vector<Moment> script;
        bool fails;
        std::string after;
        // What stderr must say ("" nothing).
        std::string warning;
        // A FIFO stands where the file belongs.
        bool fifo = false;
    } cases[] = {
        {"the folder cannot be synced once the new file is in place: the save stands",
         Op::Replace,
         {{FileStep::AfterReplace, 1, "", failWith(std::errc::io_error)}},
         false,
         "new\r\n",
         "is saved, but the folder could not be synced"},
        {"the temporary file cannot be synced: the old file stays",
         Op::Replace,
         {{FileStep::SyncTemporary, 1, "", failWith(std::errc::io_error)}},
         true,
         "old\r\n",
         ""},
        {"the disk fills part way through an append made after another process's line",
         Op::Append,
         {{FileStep::Append, 1, "theirs\r\n", shortWrite(4)},
          {FileStep::Append, 2, "", failWith(std::errc::no_space_on_device)}},
         true,
         "old\r\ntheirs\r\n",
         ""},
        {"another process appends between two writes of ours: its line is never cut",
         Op::Append,
         {{FileStep::Append, 1, "", shortWrite(4)},
          {FileStep::Append, 2, "theirs\r\n", failWith(std::errc::no_space_on_device)}},
         true,
         "old\r\nminetheirs\r\n",
         ""},
        {"a FIFO where the file belongs is refused at once, not waited on",
         Op::Read,
         {},
         true,
         "",
         "",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string file = dir.file("plaudex.ini");
        if (c.fifo) {
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        } else {
            writeBytes(file, "old\r\n");
        }
        std::map<FileStep, int> times;
        InjectFileFaultsForTesting([&](FileStep step, const std::string&) {
            const int time = ++times[step];
            for (const Moment& m : c.script) {
                if (m.step == step && m.time == time) {
                    if (!m.othersLine.empty()) {
                        appendAsAnotherProcess(file, m.othersLine);
                    }
                    return m.fault;
                }
            }
            return FileFault{};
        });
        testing::internal::CaptureStderr();
        bool failed = false;
        FileIdentity written;
        auto run = std::async(std::launch::async, [&] {
            switch (c.op) {
                case Op::Replace:
                    ReplaceFileAtomically(file, {"new\r\n"}, LinkRule::FollowOwned, nullptr,
                                          &written);
                    break;
                case Op::Append:
                    AppendWholeOrNothing(file, "mine\r\n");
                    break;
                case Op::Read: {
                    const FileContents read = ReadWholeFile(file);
                    EXPECT_TRUE(read.exists);
                    EXPECT_EQ(read.errorText, "not a regular file");
                    return !read.readable;
                }
            }
            return false;
        });
        if (run.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "hangs";
            // A writer lets a read that waits on the FIFO go on.
            close(open(file.c_str(), O_WRONLY | O_NONBLOCK));
        }
        try {
            failed = run.get();
        } catch (const std::system_error& e) {
            failed = true;
            EXPECT_NE(std::string(e.what()).find(dir.path()), std::string::npos) << e.what();
        }
        const std::string said = testing::internal::GetCapturedStderr();
        InjectFileFaultsForTesting(nullptr);
        EXPECT_EQ(failed, c.fails);
        if (c.warning.empty()) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(c.warning), std::string::npos) << said;
            EXPECT_NE(said.find(file), std::string::npos) << said;
        }
        if (c.op == Op::Read) {
            continue;
        }
        EXPECT_EQ(readBytes(file), c.after);
        if (c.op == Op::Replace && !c.fails) {
            // Recorded as ours, so the next look at the file takes it for no outside edit.
            EXPECT_EQ(written, IdentifyFile(file));
        }
        // No temporary file is left beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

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
