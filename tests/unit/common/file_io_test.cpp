#include "common/file_io.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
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
