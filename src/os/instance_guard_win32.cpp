// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <chrono>
#include <cstdio>
#include <memory>
#include <type_traits>
#include <vector>

#include "base/wide_text.h"
#include "os/instance_guard.h"

std::string SingleInstanceLockPath(const std::string& name) {
    // A named mutex; without a prefix it lives in the session's namespace, per log-on,
    // like the guard must be.
    return name;
}

bool AcquireSingleInstance(const std::string& name) {
    const std::wstring wideName = toWide(SingleInstanceLockPath(name));
    // Creating and testing are one step: the one that creates the mutex wins.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, wideName.c_str());
    if (!mutex) {
        // Without the mutex we cannot tell; running is better than refusing to.
        return true;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    // The handle stays open on purpose: Windows releases it when the process ends,
    // however it ends.
    return true;
}

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle && handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// The current user's SID as text ("S-1-5-21-…"), or empty when it cannot be read.
std::wstring userSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return {};
    }
    UniqueHandle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        return {};
    }
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        return {};
    }
    std::wstring sid(text);
    LocalFree(text);
    return sid;
}

// Pipe names are one namespace for the whole machine, so another user may have made
// ours first: only a pipe this user owns is told our commands and believed.
bool ownedByThisUser(HANDLE pipe) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(pipe, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                        nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    bool same = false;
    wchar_t* text = nullptr;
    if (owner != nullptr && ConvertSidToStringSidW(owner, &text)) {
        same = !userSid().empty() && userSid() == text;
        LocalFree(text);
    }
    LocalFree(descriptor);
    return same;
}

bool mutexExists(const std::string& name) {
    const std::wstring wide = toWide(SingleInstanceLockPath(name));
    UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, wide.c_str()));
    return mutex != nullptr;
}

// Waits for the overlapped operation on `handle` until `end`; false when it failed or
// the time ran out (the operation is then cancelled).
bool finish(HANDLE handle, OVERLAPPED& overlapped, DWORD& done,
            std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    const DWORD wait = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
    if (WaitForSingleObject(overlapped.hEvent, wait) != WAIT_OBJECT_0) {
        CancelIo(handle);
        GetOverlappedResult(handle, &overlapped, &done, TRUE);
        return false;
    }
    return GetOverlappedResult(handle, &overlapped, &done, FALSE) != 0;
}

bool transfer(HANDLE handle, bool write, void* data, DWORD size, DWORD& done,
              std::chrono::steady_clock::time_point end) {
    UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) {
        return false;
    }
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    const BOOL started = write ? WriteFile(handle, data, size, nullptr, &overlapped)
                               : ReadFile(handle, data, size, nullptr, &overlapped);
    if (!started && GetLastError() != ERROR_IO_PENDING) {
        return false;
    }
    return finish(handle, overlapped, done, end);
}

}  // namespace

std::wstring RequestPipeName(const std::string& name) {
    // Pipes are one namespace for the whole machine: the user and the log-on session
    // in the name keep each session's copy to itself.
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return L"\\\\.\\pipe\\" + toWide(name) + L"-" + userSid() + L"-" + std::to_wstring(session);
}

std::wstring RequestPipeSecurity() {
    // Only this user, locally: full access for the user, nobody else named at all.
    const std::wstring sid = userSid();
    return sid.empty() ? std::wstring() : L"O:" + sid + L"D:P(A;;GA;;;" + sid + L")";
}

AskOutcome AskRunningCopy(const std::string& name, const ChannelRequest& request,
                          ChannelReply& reply, int wait) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(wait);
    const std::wstring pipeName = RequestPipeName(name);
    UniqueHandle pipe;
    for (;;) {
        pipe.reset(CreateFileW(
            pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
            FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        if (pipe.get() != INVALID_HANDLE_VALUE) {
            break;
        }
        const DWORD error = GetLastError();
        // No pipe and no mutex: nothing runs. A mutex without a pipe is a copy that is
        // starting; a busy pipe, a copy answering someone else. Both are waited for.
        if (error != ERROR_PIPE_BUSY && !mutexExists(name)) {
            // The pipe and the mutex are per log-on session, so a copy the user runs in
            // another session (a scheduled task runs in one of its own) is not found;
            // the caller works on the files, and says so, since that copy's pauses do
            // not hold here.
            if (request.verb != Verb::Show) {
                std::fputs(
                    "plaudex: no running copy in this session; working on the files directly "
                    "(a copy running in another session is not asked)\n",
                    stderr);
            }
            return AskOutcome::NotRunning;
        }
        if (Clock::now() >= end) {
            return AskOutcome::NoAnswer;
        }
        if (error == ERROR_PIPE_BUSY) {
            WaitNamedPipeW(pipeName.c_str(), 100);
        } else {
            Sleep(50);
        }
    }
    if (!ownedByThisUser(pipe.get())) {
        return AskOutcome::NoAnswer;
    }
    // The running copy may bring its menu to the front for a "show".
    AllowSetForegroundWindow(ASFW_ANY);
    ChannelRequest timed = request;
    const auto waitLeft =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    timed.waitMilliseconds = waitLeft > 0 ? static_cast<int>(waitLeft) : 1;
    std::string bytes = EncodeRequest(timed);
    DWORD done = 0;
    if (!transfer(pipe.get(), true, bytes.data(), static_cast<DWORD>(bytes.size()), done, end) ||
        done != bytes.size()) {
        return AskOutcome::NoAnswer;
    }
    // From here on the copy may have run the request, whatever comes back.
    std::string received;
    char buffer[4096];
    for (;;) {
        if (!transfer(pipe.get(), false, buffer, sizeof buffer, done, end) || done == 0) {
            return AskOutcome::SentUnanswered;
        }
        received.append(buffer, done);
        switch (ScanReply(received, reply)) {
            case ScanResult::Complete:
                return AskOutcome::Answered;
            case ScanResult::Invalid:
                return AskOutcome::SentUnanswered;
            case ScanResult::Incomplete:
                break;
        }
    }
}
