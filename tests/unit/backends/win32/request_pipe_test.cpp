#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "backends/win32/win32_backend.h"
#include "backends/win32/win32_handles.h"
#include "os/instance_guard.h"
#include "widgets/application.h"

// The running copy's pipe as other processes of ours use it, with the window's own loop
// (or a box's) doing the waiting: callers that misbehave, answers that come later.
namespace {

using Clock = std::chrono::steady_clock;

struct RunningCopy {
    explicit RunningCopy(const std::string& name) {
        // An earlier test's end left its quit message, which would end any loop at once.
        MSG left;
        while (PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE)) {
        }
        backend.setRequestHandler([this](const ChannelRequest& request, auto answer) {
            ++requests;
            answer(
                {0,
                 "seen " + std::string(WireSpelling(request.verb)) + " " + request.argument + "\n",
                 ""});
        });
        backend.watchRequests(name);
    }
    Win32Backend backend;
    std::atomic<int> requests{0};
};

// A caller that opens the pipe itself, to misbehave on it.
win32::UniqueHandle openPipe(const std::string& name) {
    for (int tries = 0; tries < 100; ++tries) {
        HANDLE pipe = CreateFileW(RequestPipeName(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            return win32::UniqueHandle(pipe);
        }
        Sleep(20);
    }
    return {};
}

}  // namespace

TEST(RequestPipeWin32, CallersThatStallOrLeaveHalfWayKeepNoOneElseWaiting) {
    const std::string name = "plaudex-pipe-test-stall";
    RunningCopy copy(name);
    ChannelReply reply;
    AskOutcome outcome = AskOutcome::NoAnswer;
    Clock::duration waited{};
    std::thread callers([&] {
        {
            // Sends half a request and goes.
            const auto half = openPipe(name);
            ASSERT_TRUE(half);
            DWORD done = 0;
            WriteFile(half.get(), "coun", 4, &done, nullptr);
        }
        // Connects and says nothing for longer than a caller is given.
        const auto silent = openPipe(name);
        ASSERT_TRUE(silent);
        const auto start = Clock::now();
        outcome = AskRunningCopy(name, {Verb::Count, "散歩"}, reply, 5000);
        waited = Clock::now() - start;
        copy.backend.post([&] { copy.backend.quit(); });
    });
    copy.backend.run();
    callers.join();
    EXPECT_EQ(outcome, AskOutcome::Answered);
    EXPECT_EQ(reply.out, "seen count 散歩\n");
    EXPECT_EQ(copy.requests, 1);
    // The silent caller was given up after its two seconds, not held for good.
    EXPECT_LT(waited, std::chrono::milliseconds(4000));
}

TEST(RequestPipeWin32, ARequestIsTakenWhileABoxWaitsForItsUser) {
    const std::string name = "plaudex-pipe-test-box";
    RunningCopy copy(name);
    ChannelReply reply;
    AskOutcome outcome = AskOutcome::NoAnswer;
    std::atomic<bool> boxClosedByCaller{false};
    const DWORD thread = GetCurrentThreadId();
    std::thread caller([&] {
        outcome = AskRunningCopy(name, {Verb::Status, ""}, reply, 5000);
        // Only now is the box closed, as its user would: the request was read, handed
        // to the window and answered from inside the box's own loop.
        for (int tries = 0; tries < 250 && !boxClosedByCaller; ++tries) {
            EnumThreadWindows(
                thread,
                [](HWND window, LPARAM closed) -> BOOL {
                    wchar_t name[16] = {};
                    GetClassNameW(window, name, 16);
                    if (std::wstring_view(name) == L"#32770") {
                        *reinterpret_cast<std::atomic<bool>*>(closed) = true;
                        PostMessageW(window, WM_COMMAND, IDOK, 0);
                    }
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&boxClosedByCaller));
            Sleep(20);
        }
    });
    MessageBoxRequest box;
    box.text = "待っています";
    copy.backend.showMessageBox(box);
    caller.join();
    EXPECT_TRUE(boxClosedByCaller);
    EXPECT_EQ(outcome, AskOutcome::Answered);
    EXPECT_EQ(reply.out, "seen status \n");
}

// Callers that connect and say nothing hold an instance of the pipe each: none of them
// delays the status asked meanwhile, answered while they are all still connected.
TEST(RequestPipeWin32, IdleCallersDelayNoOtherCaller) {
    const std::string name = "plaudex-pipe-test-idle";
    RunningCopy copy(name);
    ChannelReply reply;
    AskOutcome outcome = AskOutcome::NoAnswer;
    bool idleStillHeld = true;
    std::thread callers([&] {
        std::vector<win32::UniqueHandle> idle;
        for (int i = 0; i < 5; ++i) {
            idle.push_back(openPipe(name));
            ASSERT_TRUE(idle.back());
        }
        outcome = AskRunningCopy(name, {Verb::Status, ""}, reply, 5000);
        for (const auto& pipe : idle) {
            // Still connected, and nothing came back on it.
            DWORD available = 0;
            idleStillHeld = idleStillHeld &&
                            PeekNamedPipe(pipe.get(), nullptr, 0, nullptr, &available, nullptr) &&
                            available == 0;
        }
        copy.backend.post([&] { copy.backend.quit(); });
    });
    copy.backend.run();
    callers.join();
    EXPECT_EQ(outcome, AskOutcome::Answered);
    EXPECT_EQ(reply.out, "seen status \n");
    EXPECT_TRUE(idleStillHeld) << "an idle caller was let go first";
}
