/*
 * Answers requests from other processes over a named pipe, with a thread of its own for the
 * waiting and the window's thread for the work. Each turn of serve() makes a pipe instance, waits
 * for a caller, reads a request and posts a Pending to the window. Deliver() fills in the reply
 * there and signals the Pending's event, and the pipe's thread then writes it back. The pipe
 * operations share one completion event, so they must run one after another on that thread.
 */
#include "platform/win32/request_pipe.h"

// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include "platform/instance_guard.h"
#include "platform/win32/win32_handles.h"

namespace {

using win32::UniqueHandle;

// One request between the pipe's thread and the window's.
struct Pending {
    ChannelRequest request;
    // Written before `answered` is set and read only after the wait for it, so the event orders
    // the two threads without a lock.
    std::string reply;
    UniqueHandle answered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

using Clock = std::chrono::steady_clock;

}  // namespace

struct RequestPipe::Impl {
    std::wstring name;
    HWND window = nullptr;
    UINT message = 0;
    // Manual-reset: once set it stays set, so each later wait of the thread sees it too.
    UniqueHandle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle io{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread thread;

    // Waits for the overlapped operation until `end` or the stop; false when it failed,
    // timed out (then it is cancelled) or the pipe is stopping.
    bool finish(HANDLE pipe, OVERLAPPED& overlapped, DWORD& done, Clock::time_point end) {
        // What is left until `end`: with a limit of two seconds and 1.5 used, this wait gets 500
        // ms. A limit already past gives 0, which still accepts an operation that has completed.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        const HANDLE waits[2] = {io.get(), stop.get()};
        const DWORD which =
            WaitForMultipleObjects(2, waits, FALSE, left > 0 ? static_cast<DWORD>(left) : 0);
        if (which != WAIT_OBJECT_0) {
            // Cancelling only asks. The kernel may use the OVERLAPPED on the caller's stack until
            // the operation has really ended, hence the wait (TRUE) before returning.
            CancelIo(pipe);
            GetOverlappedResult(pipe, &overlapped, &done, TRUE);
            return false;
        }
        return GetOverlappedResult(pipe, &overlapped, &done, FALSE) != 0;
    }

    bool transfer(HANDLE pipe, bool write, void* data, DWORD size, DWORD& done,
                  Clock::time_point end) {
        ResetEvent(io.get());
        OVERLAPPED overlapped{};
        overlapped.hEvent = io.get();
        const BOOL started = write ? WriteFile(pipe, data, size, nullptr, &overlapped)
                                   : ReadFile(pipe, data, size, nullptr, &overlapped);
        // An operation that completes at once sets the event as well, so finish() handles both
        // cases and only a failed start ends here.
        if (!started && GetLastError() != ERROR_IO_PENDING) {
            return false;
        }
        return finish(pipe, overlapped, done, end);
    }

    bool connect(HANDLE pipe) {
        ResetEvent(io.get());
        OVERLAPPED overlapped{};
        overlapped.hEvent = io.get();
        if (ConnectNamedPipe(pipe, &overlapped)) {
            return true;
        }
        const DWORD error = GetLastError();
        // The caller came between CreateNamedPipeW and this call: a success reported as an error.
        if (error == ERROR_PIPE_CONNECTED) {
            return true;
        }
        DWORD done = 0;
        return error == ERROR_IO_PENDING &&
               finish(pipe, overlapped, done, Clock::time_point::max());
    }

    // The whole request of the caller on `pipe`, or nothing for garbage, too much, or
    // too little within two seconds.
    std::optional<ChannelRequest> readRequest(HANDLE pipe) {
        // One limit for the whole request, not one per read, so a caller sending single bytes
        // cannot stretch it: if the first read takes 1.9 s, the next has 100 ms.
        const auto end = Clock::now() + std::chrono::seconds(2);
        std::string received;
        char buffer[1024];
        ChannelRequest request;
        for (;;) {
            DWORD done = 0;
            if (!transfer(pipe, false, buffer, sizeof buffer, done, end) || done == 0) {
                return std::nullopt;
            }
            received.append(buffer, done);
            switch (ScanRequest(received, request)) {
                case ScanResult::Complete:
                    return request;
                case ScanResult::Invalid:
                    return std::nullopt;
                case ScanResult::Incomplete:
                    break;
            }
        }
    }

    void serve(PSECURITY_DESCRIPTOR security) {
        SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
        bool first = true;
        while (WaitForSingleObject(stop.get(), 0) != WAIT_OBJECT_0) {
            // The first instance must be ours: a pipe of that name made by anyone before
            // us is refused rather than shared.
            UniqueHandle pipe(CreateNamedPipeW(
                name.c_str(),
                PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED |
                    (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                MaxRequestBytes, MaxRequestBytes, 0, &attributes));
            if (pipe.get() == INVALID_HANDLE_VALUE) {
                std::fprintf(stderr, "plaudex: %s\n", lastErrorMessage("CreateNamedPipeW").c_str());
                return;
            }
            first = false;
            if (!connect(pipe.get())) {
                continue;
            }
            if (const auto request = readRequest(pipe.get())) {
                answer(pipe.get(), *request);
            }
            DisconnectNamedPipe(pipe.get());
        }
    }

    void answer(HANDLE pipe, const ChannelRequest& request) {
        auto pending = std::make_shared<Pending>();
        pending->request = request;
        // The message carries a heap copy of the shared_ptr, which Deliver() frees. On a stop this
        // thread may return first, and the window's side must still have a Pending to write to.
        if (!PostMessageW(window, message, 0,
                          reinterpret_cast<LPARAM>(new std::shared_ptr<Pending>(pending)))) {
            return;
        }
        // The handler has no time limit. The stop event is needed too: a destructor running on the
        // window's thread would otherwise join a thread that waits for that same window.
        const HANDLE waits[2] = {pending->answered.get(), stop.get()};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
            return;
        }
        const auto end = Clock::now() + std::chrono::seconds(2);
        DWORD done = 0;
        if (!transfer(pipe, true, pending->reply.data(), static_cast<DWORD>(pending->reply.size()),
                      done, end)) {
            return;
        }
        // Disconnecting throws away what the caller has not read yet: wait until it has
        // read the answer and closed its end.
        char rest[64];
        while (transfer(pipe, false, rest, sizeof rest, done, end) && done > 0) {
        }
    }
};

RequestPipe::RequestPipe(const std::string& name, HWND__* window, unsigned message)
    : d(std::make_unique<Impl>()) {
    d->name = RequestPipeName(name);
    d->window = window;
    d->message = message;
    PSECURITY_DESCRIPTOR security = nullptr;
    const std::wstring sddl = RequestPipeSecurity();
    if (sddl.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                            sddl.c_str(), SDDL_REVISION_1, &security, nullptr)) {
        // Without a security of our own the pipe would take the default one, which may
        // let others in: no pipe then.
        std::fprintf(
            stderr, "plaudex: no pipe for other processes: %s\n",
            lastErrorMessage("ConvertStringSecurityDescriptorToSecurityDescriptorW").c_str());
        return;
    }
    // The thread owns the descriptor and frees it only after serve(), which uses it for each
    // instance.
    d->thread = std::thread([impl = d.get(), security] {
        impl->serve(security);
        LocalFree(security);
    });
}

RequestPipe::~RequestPipe() {
    // The thread works on *d through a raw pointer, so it must have ended before d is destroyed.
    // There is none to join when the constructor gave up early.
    SetEvent(d->stop.get());
    if (d->thread.joinable()) {
        d->thread.join();
    }
}

void RequestPipe::Deliver(std::intptr_t lParam, const RequestHandler& handler,
                          const std::function<void()>& show) {
    // Takes over the heap copy made in Impl::answer(), so an lParam may be delivered only once.
    const std::unique_ptr<std::shared_ptr<Pending>> holder(
        reinterpret_cast<std::shared_ptr<Pending>*>(lParam));
    const std::shared_ptr<Pending> pending = *holder;
    auto answer = [pending](const ChannelReply& reply) {
        pending->reply = EncodeReply(reply);
        SetEvent(pending->answered.get());
    };
    if (pending->request.verb == "show") {
        // Answered first, so the caller does not wait while show() runs.
        answer({});
        show();
    } else if (handler) {
        handler(pending->request, answer);
    } else {
        answer({1, "", "plaudex: the running copy takes no requests\n"});
    }
}
