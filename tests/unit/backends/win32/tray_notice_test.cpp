#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "backends/win32/win32_backend.h"
#include "widgets/application.h"
#include "widgets/shell.h"

// After the program's headers: windows.h defines macros that would rewrite their names.
#include "backends/win32/win32_handles.h"

// The icon's tip and balloon as Wine's shell takes them, and the balloon's click as the
// shell reports it to the icon's window.
namespace {

class TrayNoticeWin32 : public testing::Test {
protected:
    TrayNoticeWin32() {
        MSG left;  // an earlier test's quit message
        while (PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE)) {
        }
        record.uFlags = NIF_MESSAGE | NIF_ICON;
        record.hIcon = "MAINICON";
        backend.addTrayIcon(record);
        backend.setNoticeHandlers({
            [this](int id) { events.push_back("count " + std::to_string(id)); },
            [this](int id) {
                events.push_back("click " + std::to_string(id) +
                                 (application.handling() ? " guarded" : " unguarded"));
            },
        });
    }
    ~TrayNoticeWin32() override { backend.removeTrayIcon(record); }

    // The shell's report of a balloon event, as it sends it to the icon's window.
    void shellReports(UINT event) {
        SendMessageW(backend.trayWindow(), backend.trayCallbackMessage(), 1, event);
    }

    Win32Backend backend;
    TApplication application{backend};
    ModelTrayIconData record;
    std::vector<std::string> events;
};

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

TEST_F(TrayNoticeWin32, WithdrawingTakesOnlyItsOwnBalloonAway) {
    backend.showNotice({2, "散歩", "本文", "MAINICON", false});
    ASSERT_EQ(backend.noticeShowing(), 2);
    backend.withdrawNotice(7);
    EXPECT_EQ(backend.noticeShowing(), 2);
    backend.withdrawNotice(2);
    EXPECT_EQ(backend.noticeShowing(), -1);
    // Without the icon there is nothing for a balloon to come from.
    backend.removeTrayIcon(record);
    backend.showNotice({3, "散歩", "本文", "MAINICON", false});
    EXPECT_EQ(backend.noticeShowing(), -1);
}

}  // namespace
