#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "backends/win32/win32_backend.h"
#include "backends/win32/win32_handles.h"
#include "widgets/application.h"

// The icon's presses, tip and balloon as Wine's shell takes them and reports them to the
// icon's window.
namespace {

class Recorder final : public DesktopEvents {
public:
    explicit Recorder(Application& app) : m_app(app) {}
    void trayPressed(TrayPress press) override {
        events.push_back(std::string("press ") + (press == TrayPress::Left    ? "left"
                                                  : press == TrayPress::Right ? "right"
                                                                              : "middle"));
    }
    void hostMenuChosen(MenuItem&) override {}
    void noticeCountChosen(int id) override { events.push_back("count " + std::to_string(id)); }
    void noticeClicked(int id) override {
        events.push_back("click " + std::to_string(id) +
                         (m_app.handling() ? " guarded" : " unguarded"));
    }
    void noticeNotShown(int id) override { events.push_back("unseen " + std::to_string(id)); }
    void dialogButtonPressed(DialogButton) override {}

    std::vector<std::string> events;

private:
    Application& m_app;
};

class TrayNoticeWin32 : public testing::Test {
protected:
    TrayNoticeWin32() {
        MSG left;  // an earlier test's quit message
        while (PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE)) {
        }
        backend.showTrayIcon({"Plaudex", "MAINICON", IconFace{}});
        backend.setEvents(&recorder);
    }
    ~TrayNoticeWin32() override {
        backend.setEvents(nullptr);
        backend.hideTrayIcon();
    }

    // The shell's report of a mouse or balloon event, as it sends it to the icon's window.
    void shellReports(UINT event) {
        SendMessageW(backend.trayWindow(), backend.trayCallbackMessage(), 1, event);
    }

    Win32Backend backend;
    Application application{backend};
    Recorder recorder{application};
    std::vector<std::string>& events = recorder.events;
};

// A press reaches the program, from the loop; its release, the pointer passing over and
// the second click of a double click do not.
TEST_F(TrayNoticeWin32, OnlyAPressReachesTheProgram) {
    for (UINT ignored : {WM_MOUSEMOVE, WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP, WM_LBUTTONDBLCLK,
                         WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK}) {
        shellReports(ignored);
    }
    backend.processMessages();
    EXPECT_TRUE(events.empty());
    shellReports(WM_RBUTTONDOWN);
    EXPECT_TRUE(events.empty()) << "not inside the shell's callback";
    backend.processMessages();
    shellReports(WM_MBUTTONDOWN);
    shellReports(WM_LBUTTONDOWN);
    backend.processMessages();
    EXPECT_EQ(events, (std::vector<std::string>{"press right", "press middle", "press left"}));
}

TEST_F(TrayNoticeWin32, TheTipTakesAtMostWhatSzTipHoldsAndNeverHalfACharacter) {
    EXPECT_EQ(backend.trayTooltipLimit(), 127u);
    backend.setTrayTooltip("Plaudex\n散歩 30/100");
    EXPECT_EQ(backend.trayTip(), L"Plaudex\n散歩 30/100");
    // Past the limit (a caller that did not cut): a surrogate pair at the edge goes whole.
    backend.setTrayTooltip(std::string(126, 'x') + "\xf0\x9f\x8f\x83" + "tail");
    EXPECT_EQ(backend.trayTip(), std::wstring(126, L'x'));
}

TEST_F(TrayNoticeWin32, ABalloonIsPostedAndItsClickReachesTheProgramFromTheLoop) {
    backend.showNotice({4, "散歩", "今日はまだカウントしていません", "MAINICON", true});
    // Wine's shell took the balloon (Shell_NotifyIconW answered TRUE).
    ASSERT_EQ(backend.noticeShowing(), 4);

    shellReports(NIN_BALLOONUSERCLICK);
    // Not inside the shell's callback: what the click opens is modal.
    EXPECT_TRUE(events.empty());
    backend.processMessages();
    EXPECT_EQ(events, std::vector<std::string>{"click 4 guarded"});
    EXPECT_EQ(backend.noticeShowing(), -1);

    // A balloon that timed out is gone: a late click on nothing opens nothing.
    backend.showNotice({5, "読書", "", "MAINICON", false});
    ASSERT_EQ(backend.noticeShowing(), 5);
    shellReports(NIN_BALLOONTIMEOUT);
    shellReports(NIN_BALLOONUSERCLICK);
    backend.processMessages();
    EXPECT_EQ(events.size(), 1u);
}

// One balloon per icon, and each new one would replace the last: Walk and Stretch due in
// the same minute each get theirs, one after the other, whether the shell says the one
// before went (Windows) or never says (Wine).
TEST_F(TrayNoticeWin32, BalloonsWaitTheirTurnAndEachIsSeen) {
    const Notice walk{0, "Walk", "Not counted yet today (5/100 points)", "MAINICON", true};
    const Notice stretch{2, "Stretch", "Not counted yet today (0/10 points)", "MAINICON", true};
    const Notice tidy{3, "Tidy", "Not counted yet today (0/10 points)", "MAINICON", true};
    backend.showNotice(walk);
    backend.showNotice(stretch);
    backend.showNotice(tidy);
    EXPECT_EQ(backend.noticeShowing(), 0) << "the first stays up";
    EXPECT_EQ(backend.noticesWaiting(), 2u);
    // Shown again while waiting: it keeps its place, once.
    backend.showNotice(stretch);
    EXPECT_EQ(backend.noticesWaiting(), 2u);

    shellReports(NIN_BALLOONTIMEOUT);
    EXPECT_EQ(backend.noticeShowing(), -1);
    backend.processMessages();
    EXPECT_EQ(backend.noticeShowing(), 2) << "the next after the first timed out";

    // Withdrawn while it waits (counted from the menu): it never comes.
    backend.withdrawNotice(3);
    EXPECT_EQ(backend.noticesWaiting(), 0u);
    // Withdrawn while up: the balloon goes, and nothing else was waiting.
    backend.withdrawNotice(2);
    backend.processMessages();
    EXPECT_EQ(backend.noticeShowing(), -1);

    // Where the shell never says that a balloon went, the next goes up after the wait.
    backend.setBalloonWait(50);
    backend.showNotice(walk);
    backend.showNotice(stretch);
    ASSERT_EQ(backend.noticeShowing(), 0);
    const DWORD start = GetTickCount();
    while (backend.noticeShowing() != 2 && GetTickCount() - start < 3000) {
        backend.processMessages();
        Sleep(10);
    }
    EXPECT_EQ(backend.noticeShowing(), 2);
    EXPECT_TRUE(events.empty());
}

TEST_F(TrayNoticeWin32, WithdrawingTakesOnlyItsOwnBalloonAway) {
    backend.showNotice({2, "散歩", "本文", "MAINICON", false});
    ASSERT_EQ(backend.noticeShowing(), 2);
    backend.withdrawNotice(7);
    EXPECT_EQ(backend.noticeShowing(), 2);
    backend.withdrawNotice(2);
    EXPECT_EQ(backend.noticeShowing(), -1);
    // Without the icon there is nothing for a balloon to come from, and the program hears
    // so.
    backend.hideTrayIcon();
    backend.showNotice({3, "散歩", "本文", "MAINICON", false});
    EXPECT_EQ(backend.noticeShowing(), -1);
    backend.processMessages();
    EXPECT_EQ(events, std::vector<std::string>{"unseen 3"});
}

}  // namespace
