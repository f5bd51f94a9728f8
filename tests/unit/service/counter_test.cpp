#include "service/counter.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>

#include "base/clock.h"
#include "os/app_files.h"
#include "os/exe_path.h"
#include "os/file_io.h"
#include "support/test_files.h"

namespace {

class CounterTest : public testing::Test {
protected:
    CounterTest() {
        SetExecutablePathForTesting(m_dir.file("plaudex"));
        installClock(&m_clock);
    }
    ~CounterTest() override {
        g_iniCommitHookForTesting = nullptr;
        installClock(nullptr);
        SetExecutablePathForTesting("");
    }
    TempDir m_dir;
    FixedClock m_clock{{2006, 8, 18, 9, 5, 3, 0}};
};

// A count whose save and history line both fail comes back with both failures, the save's
// to be told first: neither may hide the other, and memory keeps the count for the next save.
TEST_F(CounterTest, ACountWhoseSaveAndLineFailReturnsBothInsteadOfThrowing) {
    writeBytes(m_dir.file("plaudex.ini"),
               "[plaudex]\r\nPlaudex00=Walk\r\nClickHistory=1\r\n[Walk]\r\nPoint=2\r\nCycle=0\r\n");
    // The log cannot be appended to: a folder stands where it belongs.
    std::filesystem::create_directory(m_dir.file("plaudex.log"));
    Session session(CurrentAppFiles());
    session.loadForCommand();
    Counter counter(session);
    g_iniCommitHookForTesting = [](const std::string&) { throw std::runtime_error("disk full"); };

    MenuChoiceOutcome outcome;
    ASSERT_NO_THROW(outcome = counter.count(0));
    ASSERT_TRUE(outcome.change.has_value());
    EXPECT_EQ(outcome.change->newPoint, 2);
    EXPECT_FALSE(outcome.save.saved);
    EXPECT_TRUE(outcome.save.tellUser);
    EXPECT_NE(outcome.save.failure.find("disk full"), std::string::npos);
    EXPECT_TRUE(outcome.historyFailure);
    EXPECT_EQ(session.actions()[0].points, 2);

    // Room again: the next save writes the count that memory kept.
    g_iniCommitHookForTesting = nullptr;
    EXPECT_TRUE(session.commit({}).saved);
    EXPECT_NE(readBytes(m_dir.file("plaudex.ini")).find("NowPoint=2\r\n"), std::string::npos);
}

}  // namespace
