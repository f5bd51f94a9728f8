/*
 * Drives notices through a headless backend to check that button presses and clicks reach the
 * program's handlers, and that open notices are replaced and withdrawn by id. The handlers append
 * to a shared event log, which the tests compare with the backend's own records.
 */
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "widgets/application.h"

namespace {

class NoticeSeamTest : public testing::Test {
protected:
    HeadlessBackend backend;
    // Must follow backend, which it is built on; reverse destruction then ends app first.
    TApplication app{backend};
    std::vector<std::string> events;

    void SetUp() override {
        app.setTitle("Plaudex");
        backend.setNoticeHandlers({
            [this](int id) {
                // The guard state is sampled while the handler runs, so the log shows whether the
                // call came through the application.
                events.push_back("count " + std::to_string(id) +
                                 (app.handling() ? " guarded" : " unguarded"));
            },
            [this](int id) {
                // Logged before the throw, so the click is still recorded when the handler fails.
                events.push_back("click " + std::to_string(id));
                throw std::runtime_error("書き込めません");
            },
        });
    }
};

TEST_F(NoticeSeamTest, TheButtonAndTheClickReachTheProgramGuarded) {
    backend.showNotice({2, "散歩", "まだ今日はカウントしていません", "MAINICON", true});
    backend.showNotice({5, "読書", "本文", "MAINICON", false});
    backend.chooseNoticeCount(2);
    // A failing handler shows its error box and the program carries on.
    backend.clickNotice(5);
    EXPECT_EQ(events, (std::vector<std::string>{"count 2 guarded", "click 5"}));
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(backend.boxes[0].request.text, "書き込めません");
    // Choosing the button closed notice 2 and the click closed notice 5, even though its handler
    // threw.
    EXPECT_TRUE(backend.openNotices.empty());
    EXPECT_TRUE(backend.problems.empty());
}

TEST_F(NoticeSeamTest, ANoticeOfTheSameIdReplacesTheOpenOneAndWithdrawingTakesItAway) {
    backend.showNotice({2, "散歩", "1", "MAINICON", false});
    backend.showNotice({2, "散歩", "2", "MAINICON", false});
    ASSERT_EQ(backend.openNotices.size(), 1u);
    EXPECT_EQ(backend.openNotices[0].body, "2");
    // No button was offered: pressing one is the test's mistake, and nothing runs.
    backend.chooseNoticeCount(2);
    EXPECT_EQ(backend.problems.size(), 1u);
    backend.withdrawNotice(2);
    EXPECT_TRUE(backend.openNotices.empty());
    EXPECT_EQ(backend.withdrawnNotices, std::vector<int>{2});
    // Replacement leaves one open notice, but the shown list keeps both calls.
    EXPECT_EQ(backend.shownNotices.size(), 2u);
    EXPECT_TRUE(events.empty());
}

}  // namespace
