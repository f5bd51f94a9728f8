#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "widgets/application.h"

// The seam a backend implements, on the test backend: what the person does reaches the
// program through the application's guard, and only while the program listens.
namespace {

class Recorder final : public DesktopEvents {
public:
    explicit Recorder(Application& app) : m_app(app) {}
    void trayPressed(TrayPress press) override {
        events.push_back("press " + std::to_string(static_cast<int>(press)) + guard());
    }
    void hostMenuChosen(MenuItem& item) override { events.push_back("host " + item.name()); }
    void noticeCountChosen(int id) override {
        events.push_back("count " + std::to_string(id) + guard());
    }
    void noticeClicked(int id) override {
        events.push_back("click " + std::to_string(id));
        throw std::runtime_error("書き込めません");
    }
    void noticeNotShown(int id) override { events.push_back("unseen " + std::to_string(id)); }
    void dialogButtonPressed(DialogButton) override { events.push_back("button"); }

    std::vector<std::string> events;

private:
    std::string guard() const { return m_app.handling() ? " guarded" : " unguarded"; }
    Application& m_app;
};

class NoticeSeamTest : public testing::Test {
protected:
    NoticeSeamTest() {
        app.setTitle("Plaudex");
        backend.setEvents(&program);
    }
    ~NoticeSeamTest() override { backend.setEvents(nullptr); }

    HeadlessBackend backend;
    Application app{backend};
    Recorder program{app};
};

TEST_F(NoticeSeamTest, TheButtonAndTheClickReachTheProgramGuarded) {
    backend.showNotice({2, "散歩", "まだ今日はカウントしていません", "MAINICON", true});
    backend.showNotice({5, "読書", "本文", "MAINICON", false});
    backend.chooseNoticeCount(2);
    // A failing handler shows its error box and the program carries on.
    backend.clickNotice(5);
    EXPECT_EQ(program.events, (std::vector<std::string>{"count 2 guarded", "click 5"}));
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(backend.boxes[0].request.text, "書き込めません");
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
    backend.problems.clear();
    backend.withdrawNotice(2);
    EXPECT_TRUE(backend.openNotices.empty());
    EXPECT_EQ(backend.withdrawnNotices, std::vector<int>{2});
    EXPECT_EQ(backend.shownNotices.size(), 2u);
    EXPECT_TRUE(program.events.empty());
}

// Without a notification server a notice never shows, and the program hears so from
// the loop, not inside its own call.
TEST_F(NoticeSeamTest, ANoticeThatCannotShowIsToldBackFromTheLoop) {
    backend.noticesUnavailable = true;
    backend.showNotice({200, "同期", "本文", "MAINICON", false, true});
    EXPECT_TRUE(program.events.empty());
    EXPECT_TRUE(backend.openNotices.empty());
    EXPECT_EQ(backend.runLater(), 1);
    EXPECT_EQ(program.events, std::vector<std::string>{"unseen 200"});
}

TEST_F(NoticeSeamTest, APressReachesTheProgramOnlyWhileItListensAndHasAnIcon) {
    backend.showTrayIcon({"Plaudex", "MAINICON", IconFace{}});
    backend.pressTray(TrayPress::Right);
    EXPECT_EQ(program.events, std::vector<std::string>{"press 1 guarded"});
    backend.setEvents(nullptr);
    backend.pressTray(TrayPress::Left);
    EXPECT_EQ(program.events.size(), 1u);
    backend.setEvents(&program);
    backend.hideTrayIcon();
    backend.pressTray(TrayPress::Left);
    EXPECT_EQ(program.events.size(), 1u);
    EXPECT_EQ(backend.problems.size(), 1u) << "pressed with no icon";
    backend.problems.clear();
}

}  // namespace
