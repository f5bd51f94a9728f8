#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <sstream>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "main/command_line.h"
#include "os/command_channel.h"
#include "os/exe_path.h"
#include "os/instance_guard.h"
#include "support/test_files.h"

namespace {

const std::string Ini = "[plaudex]\r\nPlaudex00=Run\r\n[Run]\r\nPoint=5\r\nCycle=0\r\n";

// The command line beside a program folder of the test's own, with a lock folder of its
// own, so that no real running copy answers.
class ActionClientTest : public testing::Test {
protected:
    ActionClientTest() {
        SetExecutablePathForTesting(m_dir.file("plaudex"));
        setenv("XDG_RUNTIME_DIR", m_dir.path().c_str(), 1);
    }
    ~ActionClientTest() override {
        unsetenv("XDG_RUNTIME_DIR");
        SetExecutablePathForTesting("");
    }
    std::string iniPath() const { return m_dir.file("plaudex.ini"); }

    TempDir m_dir;
};

}  // namespace

// The command line's side of a running copy that does not answer: a request that never
// reached it did nothing (1); one that went out may have been carried out (4). Reaching
// it waits no longer than the answer would, even with its queue of callers full.
TEST_F(ActionClientTest, NoAnswerTellsARequestNeverTakenFromOneThatWentOut) {
    writeBytes(iniPath(), Ini);
    ASSERT_TRUE(AcquireSingleInstance(SingleInstanceName));
    const int channel = OpenRequestChannel(SingleInstanceName);
    ASSERT_GE(channel, 0);
    CommandLine command;
    command.action = CommandAction::Ask;
    command.verb = Verb::Count;
    command.target = "0";
    // The command line in a process of its own, as a script runs it: one that hangs is
    // ended, and the test fails instead of hanging too.
    const std::string errFile = m_dir.file("err.txt");
    const auto runFor = [&](int wait, std::string& err) {
        const pid_t child = fork();
        if (child == 0) {
            std::ostringstream out, said;
            const int code = RunActionCommandLine(command, out, said, wait);
            writeBytes(errFile, said.str());
            _exit(code);
        }
        int status = -1;
        for (int looks = 0; waitpid(child, &status, WNOHANG) == 0; ++looks) {
            if (looks == 200) {
                ADD_FAILURE() << "hangs";
                kill(child, SIGKILL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        err = fileExists(errFile) ? readBytes(errFile) : "";
        std::filesystem::remove(errFile);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    // A copy that takes the request and never answers.
    ChannelRequest seen;
    std::thread silentCopy([&] {
        pollfd p{channel, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 5000), 1);
        const int connection = AcceptRequester(channel);
        ASSERT_GE(connection, 0);
        std::string received;
        while (ScanRequest(received, seen) == ScanResult::Incomplete) {
            pollfd c{connection, POLLIN, 0};
            ASSERT_EQ(poll(&c, 1, 5000), 1);
            ASSERT_TRUE(ReadFromRequester(connection, received));
        }
        // Until the caller hangs up.
        pollfd c{connection, POLLIN, 0};
        poll(&c, 1, 5000);
        DropRequester(connection);
    });
    std::string err;
    EXPECT_EQ(runFor(300, err), 4);
    silentCopy.join();
    EXPECT_NE(err.find("may have been carried out"), std::string::npos) << err;
    EXPECT_EQ(seen.verb, Verb::Count);
    EXPECT_GT(seen.waitMilliseconds, 0);
    EXPECT_LE(seen.waitMilliseconds, 300);

    // A copy that takes nobody: its queue fills, and a further caller gives up in time.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = m_dir.file(std::string(SingleInstanceName) + ".socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    std::vector<int> queued;
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            break;
        }
        queued.push_back(fd);
    }
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(runFor(300, err), 1);
    EXPECT_NE(err.find("nothing was done"), std::string::npos) << err;
    for (const int fd : queued) {
        close(fd);
    }
    close(channel);
    EXPECT_EQ(readBytes(iniPath()), Ini);
}
