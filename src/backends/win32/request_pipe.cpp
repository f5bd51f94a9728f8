#include "backends/win32/request_pipe.h"

// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "backends/win32/win32_handles.h"
#include "os/instance_guard.h"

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

// Callers served at once; one more waits at the pipe until an instance is free.
constexpr int kInstances = 8;

// One instance of the pipe and the caller on it.
struct RequestPipe::Instance {
    enum class State { Closed, Listening, Reading, Answering, Writing, Draining };

    HWND window = nullptr;
    UINT requestMessage = 0;
    UniqueHandle pipe;
    // Signalled when the pending operation on the pipe completes; manual reset.
    UniqueHandle io{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    // The pipe's, set when a deadline changes, for a ModalWatch.
    HANDLE wake = nullptr;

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
    // that was dropped meanwhile goes nowhere. Unique across the instances.
    std::uintptr_t serial = 0;
    std::uintptr_t* nextSerial = nullptr;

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
        SetEvent(wake);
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
                        serial = ++*nextSerial;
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

struct RequestPipe::Impl {
    HWND window = nullptr;
    UINT serviceMessage = 0;
    std::vector<std::shared_ptr<Instance>> instances;
    std::uintptr_t nextSerial = 0;
    // For a ModalWatch: the window took its service message; a deadline changed.
    UniqueHandle serviced{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    UniqueHandle wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    bool watching = false;

    bool open() const {
        return std::any_of(instances.begin(), instances.end(), [](const auto& instance) {
            return instance->state != Instance::State::Closed;
        });
    }
    unsigned long waitMilliseconds() const {
        unsigned long wait = INFINITE;
        for (const auto& instance : instances) {
            wait = std::min(wait, instance->waitMilliseconds());
        }
        return wait;
    }
};

RequestPipe::RequestPipe(const std::string& name, HWND__* window, unsigned requestMessage,
                         unsigned serviceMessage)
    : d(std::make_shared<Impl>()) {
    d->window = window;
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
    const std::wstring pipeName = RequestPipeName(name);
    for (int n = 0; n < kInstances; ++n) {
        auto instance = std::make_shared<Instance>();
        instance->window = window;
        instance->requestMessage = requestMessage;
        instance->wake = d->wake.get();
        instance->nextSerial = &d->nextSerial;
        // Ours alone: a pipe of that name made by anyone before us is refused rather
        // than shared.
        const DWORD first = n == 0 ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0;
        instance->pipe.reset(CreateNamedPipeW(
            pipeName.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | first,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
            kInstances, MaxRequestBytes, MaxRequestBytes, 0, &attributes));
        if (instance->pipe.get() == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "plaudex: %s\n", lastErrorMessage("CreateNamedPipeW").c_str());
            instance->pipe.reset();
            if (n == 0) {
                break;
            }
            continue;
        }
        instance->listen();
        d->instances.push_back(std::move(instance));
    }
    LocalFree(security);
}

RequestPipe::~RequestPipe() {
    for (const auto& instance : d->instances) {
        instance->cancel();
    }
}

std::vector<void*> RequestPipe::waitHandles() const {
    std::vector<void*> handles;
    for (const auto& instance : d->instances) {
        if (instance->state != Instance::State::Closed) {
            handles.push_back(instance->io.get());
        }
    }
    return handles;
}

unsigned long RequestPipe::waitMilliseconds() const {
    return d->waitMilliseconds();
}

void RequestPipe::service() {
    for (const auto& instance : d->instances) {
        instance->service();
    }
    SetEvent(d->serviced.get());
}

void RequestPipe::deliver(std::uintptr_t serial, const RequestHandler& handler,
                          const std::function<void()>& show) {
    const auto found =
        std::find_if(d->instances.begin(), d->instances.end(), [serial](const auto& instance) {
            return instance->state == Instance::State::Answering && instance->serial == serial;
        });
    if (found == d->instances.end()) {
        return;
    }
    const std::weak_ptr<Instance> weak = *found;
    auto answer = [weak, serial](const ChannelReply& reply) {
        if (const auto alive = weak.lock()) {
            alive->answer(serial, EncodeReply(reply));
        }
    };
    // A copy: a box the handler opens may read the next caller's request meanwhile.
    ChannelRequest request = (*found)->request;
    // A caller that gave up has closed its end, which breaks the pipe.
    request.callerWaiting = [weak, serial] {
        const auto alive = weak.lock();
        DWORD available = 0;
        return alive && alive->state == Instance::State::Answering && alive->serial == serial &&
               PeekNamedPipe(alive->pipe.get(), nullptr, 0, nullptr, &available, nullptr);
    };
    DispatchRequest(request, handler, answer, show);
}

struct RequestPipe::ModalWatch::Impl {
    std::shared_ptr<RequestPipe::Impl> pipe;
    UniqueHandle stop{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    // Taken on the loop's thread: the stop, a new deadline, and each instance's operation.
    std::vector<HANDLE> waits;
    std::thread thread;

    void run() {
        for (;;) {
            const DWORD which = WaitForMultipleObjects(
                static_cast<DWORD>(waits.size()), waits.data(), FALSE, pipe->waitMilliseconds());
            if (which == WAIT_OBJECT_0 || which == WAIT_FAILED) {
                return;
            }
            if (which == WAIT_OBJECT_0 + 1) {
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
    if (!pipe || !pipe->d->open() || pipe->d->watching) {
        return;
    }
    d = std::make_unique<Impl>();
    d->pipe = pipe->d;
    d->waits = {d->stop.get(), d->pipe->wake.get()};
    for (void* handle : pipe->waitHandles()) {
        d->waits.push_back(static_cast<HANDLE>(handle));
    }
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
