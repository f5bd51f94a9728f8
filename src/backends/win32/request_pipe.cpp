#include "backends/win32/request_pipe.h"

// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <thread>

#include "os/instance_guard.h"

// After the program's headers: windows.h defines macros that would rewrite their names.
#include "backends/win32/win32_handles.h"

namespace {

using win32::UniqueHandle;
using Clock = std::chrono::steady_clock;

// A caller has this long to send its whole request, and again to take the answer.
constexpr auto kTransferTime = std::chrono::seconds(2);
constexpr std::int64_t kNoDeadline = INT64_MAX;

std::int64_t nowMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

}  // namespace

struct RequestPipe::Impl {
    enum class State { Closed, Listening, Reading, Answering, Writing, Draining };

    HWND window = nullptr;
    UINT requestMessage = 0;
    UINT serviceMessage = 0;
    UniqueHandle pipe;
    // Signalled when the pending operation on the pipe completes; manual reset.
    UniqueHandle io{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    // For a ModalWatch: the window took its service message; the deadline changed.
    UniqueHandle serviced{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    UniqueHandle wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    bool watching = false;

    State state = State::Closed;
    OVERLAPPED overlapped{};
    // ConnectNamedPipe found the caller already there: no operation to ask about.
    bool connectedAtOnce = false;
    // An operation was started on `overlapped` and its result not yet taken.
    bool inFlight = false;
    // When the current transfer gives up, in steady milliseconds; read by a ModalWatch.
    std::atomic<std::int64_t> deadline{kNoDeadline};
    std::string received;
    std::string reply;
    char buffer[1024];
    ChannelRequest request;
    // Which caller a posted request or an answer belongs to: a late answer to a caller
    // that was dropped meanwhile goes nowhere.
    std::uintptr_t serial = 0;

    unsigned long waitMilliseconds() const {
        const std::int64_t end = deadline.load();
        if (end == kNoDeadline) {
            return INFINITE;
        }
        const std::int64_t left = end - nowMilliseconds();
        return left > 0 ? static_cast<unsigned long>(left) : 0;
    }

    // The caller's time to send or to take starts now; or no time runs at all.
    void startClock() {
        setDeadline(nowMilliseconds() +
                    std::chrono::duration_cast<std::chrono::milliseconds>(kTransferTime).count());
    }
    void stopClock() { setDeadline(kNoDeadline); }
    void setDeadline(std::int64_t end) {
        deadline.store(end);
        SetEvent(wake.get());
    }

    // A cleared record for the next operation, whose end signals `io`.
    OVERLAPPED* freshOperation() {
        ResetEvent(io.get());
        overlapped = OVERLAPPED{};
        overlapped.hEvent = io.get();
        return &overlapped;
    }

    // Starts a read or a write; false when it could not start.
    bool begin(State next) {
        state = next;
        OVERLAPPED* operation = freshOperation();
        BOOL started = FALSE;
        switch (next) {
            case State::Reading:
            case State::Draining:
                started = ReadFile(pipe.get(), buffer, sizeof buffer, nullptr, operation);
                break;
            case State::Writing:
                started = WriteFile(pipe.get(), reply.data(), static_cast<DWORD>(reply.size()),
                                    nullptr, operation);
                break;
            default:
                return false;
        }
        inFlight = started || GetLastError() == ERROR_IO_PENDING;
        return inFlight;
    }

    // Waits for the next caller.
    void listen() {
        for (;;) {
            received.clear();
            reply.clear();
            stopClock();
            state = State::Listening;
            connectedAtOnce = false;
            if (ConnectNamedPipe(pipe.get(), freshOperation())) {
                inFlight = true;
                return;
            }
            const DWORD error = GetLastError();
            if (error == ERROR_IO_PENDING) {
                inFlight = true;
                return;
            }
            if (error == ERROR_PIPE_CONNECTED) {
                connectedAtOnce = true;
                SetEvent(io.get());
                return;
            }
            if (error != ERROR_NO_DATA) {
                std::fprintf(stderr, "plaudex: %s\n", lastErrorMessage("ConnectNamedPipe").c_str());
                state = State::Closed;
                pipe.reset();
                return;
            }
            // A caller came and went already: the next one.
            DisconnectNamedPipe(pipe.get());
        }
    }

    // Ends the operation in flight, if any. One that failed to start has nothing to
    // wait for.
    void cancel() {
        if (inFlight) {
            CancelIoEx(pipe.get(), &overlapped);
            DWORD done = 0;
            GetOverlappedResult(pipe.get(), &overlapped, &done, TRUE);
            inFlight = false;
        }
    }

    void drop() {
        cancel();
        DisconnectNamedPipe(pipe.get());
        listen();
    }

    void service() {
        if (state == State::Closed || state == State::Answering) {
            return;
        }
        if (WaitForSingleObject(io.get(), 0) != WAIT_OBJECT_0) {
            if (waitMilliseconds() == 0) {
                drop();
            }
            return;
        }
        DWORD done = 0;
        const bool ok = (state == State::Listening && connectedAtOnce) ||
                        GetOverlappedResult(pipe.get(), &overlapped, &done, FALSE);
        inFlight = false;
        switch (state) {
            case State::Listening:
                if (!ok) {
                    drop();
                    return;
                }
                startClock();
                if (!begin(State::Reading)) {
                    drop();
                }
                return;
            case State::Reading:
                if (!ok || done == 0) {
                    drop();
                    return;
                }
                received.append(buffer, done);
                switch (ScanRequest(received, request)) {
                    case ScanResult::Complete:
                        state = State::Answering;
                        ResetEvent(io.get());
                        stopClock();
                        ++serial;
                        if (!PostMessageW(window, requestMessage, serial, 0)) {
                            drop();
                        }
                        return;
                    case ScanResult::Invalid:
                        drop();
                        return;
                    case ScanResult::Incomplete:
                        if (!begin(State::Reading)) {
                            drop();
                        }
                        return;
                }
                return;
            case State::Writing:
                // Disconnecting throws away what the caller has not read yet: wait until
                // it has read the answer and closed its end.
                if (!ok || !begin(State::Draining)) {
                    drop();
                }
                return;
            case State::Draining:
                if (!ok || done == 0 || !begin(State::Draining)) {
                    drop();
                }
                return;
            default:
                return;
        }
    }

    void answer(std::uintptr_t forSerial, std::string bytes) {
        if (state != State::Answering || forSerial != serial) {
            return;
        }
        reply = std::move(bytes);
        startClock();
        if (!begin(State::Writing)) {
            drop();
        }
    }
};

RequestPipe::RequestPipe(const std::string& name, HWND__* window, unsigned requestMessage,
                         unsigned serviceMessage)
    : d(std::make_shared<Impl>()) {
    d->window = window;
    d->requestMessage = requestMessage;
    d->serviceMessage = serviceMessage;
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
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
    // The only instance, and ours: a pipe of that name made by anyone before us is
    // refused rather than shared.
    d->pipe.reset(CreateNamedPipeW(
        RequestPipeName(name).c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
        MaxRequestBytes, MaxRequestBytes, 0, &attributes));
    LocalFree(security);
    if (d->pipe.get() == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "plaudex: %s\n", lastErrorMessage("CreateNamedPipeW").c_str());
        d->pipe.reset();
        return;
    }
    d->listen();
}

RequestPipe::~RequestPipe() {
    d->cancel();
}

void* RequestPipe::waitHandle() const {
    return d->state == Impl::State::Closed ? nullptr : d->io.get();
}

unsigned long RequestPipe::waitMilliseconds() const {
    return d->waitMilliseconds();
}

void RequestPipe::service() {
    d->service();
    SetEvent(d->serviced.get());
}

void RequestPipe::deliver(std::uintptr_t serial, const RequestHandler& handler,
                          const std::function<void()>& show) {
    if (d->state != Impl::State::Answering || serial != d->serial) {
        return;
    }
    auto answer = [impl = std::weak_ptr<Impl>(d), serial](const ChannelReply& reply) {
        if (const auto alive = impl.lock()) {
            alive->answer(serial, EncodeReply(reply));
        }
    };
    // A copy: a box the handler opens may read the next caller's request meanwhile.
    ChannelRequest request = d->request;
    // A caller that gave up has closed its end, which breaks the pipe.
    request.callerWaiting = [impl = std::weak_ptr<Impl>(d), serial] {
        const auto alive = impl.lock();
        DWORD available = 0;
        return alive && alive->state == Impl::State::Answering && alive->serial == serial &&
               PeekNamedPipe(alive->pipe.get(), nullptr, 0, nullptr, &available, nullptr);
    };
    DispatchRequest(request, handler, answer, show);
}

struct RequestPipe::ModalWatch::Impl {
    std::shared_ptr<RequestPipe::Impl> pipe;
    UniqueHandle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread thread;

    void run() {
        for (;;) {
            const HANDLE waits[3] = {stop.get(), pipe->io.get(), pipe->wake.get()};
            const DWORD which = WaitForMultipleObjects(3, waits, FALSE, pipe->waitMilliseconds());
            if (which == WAIT_OBJECT_0 || which == WAIT_FAILED) {
                return;
            }
            if (which == WAIT_OBJECT_0 + 2) {
                continue;  // a new deadline
            }
            ResetEvent(pipe->serviced.get());
            if (!PostMessageW(pipe->window, pipe->serviceMessage, 0, 0)) {
                return;
            }
            const HANDLE back[2] = {stop.get(), pipe->serviced.get()};
            if (WaitForMultipleObjects(2, back, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
                return;
            }
        }
    }
};

RequestPipe::ModalWatch::ModalWatch(RequestPipe* pipe) {
    // One watch at a time is enough: a box inside a menu is waited for by the menu's.
    if (!pipe || pipe->d->state == RequestPipe::Impl::State::Closed || pipe->d->watching) {
        return;
    }
    d = std::make_unique<Impl>();
    d->pipe = pipe->d;
    d->pipe->watching = true;
    d->thread = std::thread([impl = d.get()] { impl->run(); });
}

RequestPipe::ModalWatch::~ModalWatch() {
    if (!d) {
        return;
    }
    SetEvent(d->stop.get());
    d->thread.join();
    d->pipe->watching = false;
}
