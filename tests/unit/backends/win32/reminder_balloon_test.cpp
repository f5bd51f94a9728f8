#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

#include "backends/win32/win32_backend.h"
#include "backends/win32/win32_handles.h"
#include "base/clock.h"
#include "os/app_files.h"
#include "os/exe_path.h"
#include "support/test_files.h"
#include "ui/tray_program.h"
#include "widgets/application.h"

// The whole program on the native backend under Wine: a reminder's balloon goes up when
// its time comes, through the program's one Windows timer, and at once when Windows says
// the clock was set (WM_TIMECHANGE).
namespace {

class ReminderBalloonWin32 : public testing::Test {
protected:
    ReminderBalloonWin32() {
        MSG left;  // an earlier test's quit message
        while (PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE)) {
        }
        SetExecutablePathForTesting(m_dir.file("plaudex.exe"));
        writeBytes(m_dir.file("plaudex.ini"),
                   "[plaudex]\r\nPlaudex00=Walk\r\n"
                   "[Walk]\r\nPoint=2\r\nGoal=100\r\nNowPoint=5\r\nCycle=24\r\n"
                   "LastPointUpDateTime=2006/08/17 20:00:00\r\nRemindAt=21:00\r\n");
        installClock(&m_clock);
        application.setTitle("Plaudexカウンタ");
        program = std::make_unique<TrayProgram>(application, CurrentAppFiles());
        program->start();
    }
    ~ReminderBalloonWin32() override {
        program.reset();
        installClock(nullptr);
        SetExecutablePathForTesting("");
    }

    // Runs the loop until the balloon of notice `id` is up, for at most `limit`.
    bool balloonWithin(int id, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            backend.processMessages();
            if (backend.noticeShowing() == id) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    TempDir m_dir;
    // Two seconds before the reminder.
    FixedClock m_clock{{2006, 8, 18, 20, 59, 58, 0}};
    Win32Backend backend;
    Application application{backend};
    std::unique_ptr<TrayProgram> program;
};

TEST_F(ReminderBalloonWin32, TheBalloonIsPostedWhenItsTimeComes) {
    EXPECT_FALSE(balloonWithin(0, std::chrono::milliseconds(300))) << "not before its time";
    // The clock reaches 21:00 as the timer's two seconds pass.
    m_clock.set({2006, 8, 18, 21, 0, 0, 0});
    EXPECT_TRUE(balloonWithin(0, std::chrono::seconds(4)));
}

TEST_F(ReminderBalloonWin32, ASetClockIsHeardAtOnce) {
    m_clock.set({2006, 8, 18, 21, 30, 0, 0});
    // What Windows broadcasts to top-level windows once the time was set.
    SendMessageW(backend.trayWindow(), WM_TIMECHANGE, 0, 0);
    EXPECT_TRUE(balloonWithin(0, std::chrono::milliseconds(500)))
        << "not left waiting for the old timer";
}

}  // namespace
