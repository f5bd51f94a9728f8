#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

#include "backends/win32/win32_backend.h"
#include "backends/win32/win32_handles.h"
#include "widgets/application.h"

// The session's end as Windows delivers it to the program's hidden window: the query,
// then the end. The application's close stands for the shutdown sequence: it saves, or
// fails as a full disk would.
namespace {

struct Program {
    Win32Backend backend;
    Application application{backend};
    int closes = 0;
    bool saveFails = false;

    Program() {
        // An earlier program's end left its quit message, which would end any box at once.
        MSG left;
        while (PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE)) {
        }
        application.setTitle("Plaudexカウンタ");
        application.onClose = [this] {
            ++closes;
            if (saveFails) {
                throw std::runtime_error("C:\\x\\plaudex.ini に書き込めません");
            }
        };
    }
    LRESULT query() { return SendMessageW(backend.trayWindow(), WM_QUERYENDSESSION, 0, 0); }
    void end(bool ending) { SendMessageW(backend.trayWindow(), WM_ENDSESSION, ending, 0); }
};

// Answers the error box a failed close shows, as its user would.
class BoxAnswerer {
public:
    BoxAnswerer() : m_thread(GetCurrentThreadId()), m_worker([this] { run(); }) {}
    ~BoxAnswerer() {
        m_stop = true;
        m_worker.join();
    }
    int answered() const { return m_answered; }

private:
    void run() {
        while (!m_stop) {
            EnumThreadWindows(
                m_thread,
                [](HWND window, LPARAM self) -> BOOL {
                    wchar_t name[16] = {};
                    GetClassNameW(window, name, 16);
                    if (std::wstring_view(name) == L"#32770" && IsWindowVisible(window)) {
                        // Counted first: the box may be gone before the post returns.
                        ++reinterpret_cast<BoxAnswerer*>(self)->m_answered;
                        PostMessageW(window, WM_COMMAND, IDOK, 0);
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(this));
            Sleep(20);
        }
    }
    DWORD m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
    std::thread m_worker;
};

}  // namespace

TEST(SessionEndWin32, AnIdleProgramSavesWhenAskedAndLetsTheSessionEnd) {
    Program p;
    EXPECT_EQ(p.query(), TRUE);
    EXPECT_EQ(p.closes, 1);
    EXPECT_TRUE(p.application.terminated());
    p.end(true);  // nothing left to save
    EXPECT_EQ(p.closes, 1);
    EXPECT_EQ(p.application.exitCode(), 0);
}

TEST(SessionEndWin32, AFailedSaveKeepsTheSessionAndSaysWhy) {
    Program p;
    p.saveFails = true;
    {
        BoxAnswerer answerer;
        EXPECT_EQ(p.query(), FALSE);
        EXPECT_EQ(answerer.answered(), 1);
    }
    EXPECT_FALSE(p.application.terminated());
    // The reason Windows shows for the kept session (Wine cannot read it back).
    EXPECT_EQ(p.application.closeFailure(), "C:\\x\\plaudex.ini に書き込めません");
    p.end(false);  // another program or the user kept the session
    EXPECT_FALSE(p.application.terminated());

    // The disk has room again: the next query saves and ends.
    p.saveFails = false;
    EXPECT_EQ(p.query(), TRUE);
    EXPECT_TRUE(p.application.terminated());
    EXPECT_TRUE(p.application.closeFailure().empty());
    EXPECT_EQ(p.application.exitCode(), 0);
}

TEST(SessionEndWin32, TheEndSavesWhatAQueryInsideAHandlerLeftPending) {
    Program p;
    // The query arrives while a command's menu is open: the close waits for it.
    p.application.guarded([&] {
        EXPECT_EQ(p.query(), TRUE);
        EXPECT_EQ(p.closes, 0);
    });
    // The handler returned: the pending close ran at once.
    EXPECT_EQ(p.closes, 1);
    EXPECT_TRUE(p.application.terminated());
}

TEST(SessionEndWin32, TheEndSavesAtOnceEvenInsideAHandlerAndEndsTheProcess) {
    // The session ends while a box still waits below: the save happens before the end
    // message returns, and the process ends with the application's code.
    const auto endInsideHandler = [](bool saveFails) {
        Program p;
        p.saveFails = saveFails;
        p.application.guarded([&] {
            p.query();
            p.end(true);
        });
        std::exit(42);  // not reached: the end message ends the process
    };
    EXPECT_EXIT(endInsideHandler(false), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(endInsideHandler(true), testing::ExitedWithCode(1), "without saving");
}
