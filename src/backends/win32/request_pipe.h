#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "os/command_channel.h"

struct HWND__;

// The running copy's end of the pipe other processes of ours ask through. Several
// callers at once, each on an instance of the pipe of its own: its request is read
// (bounded, for at most two seconds), handed to the window with a posted message, and
// the answer written back, so that one slow, idle or waiting caller never keeps another
// waiting. Only the current user may open the pipe, and remote callers are refused.
//
// No thread of its own waits at rest (under Wine a thread alone costs a megabyte): the
// window's message loop waits on waitHandles() beside its messages and calls service().
// A menu or a box runs a loop of Windows' own instead; while one does, a ModalWatch
// waits in its place.
class RequestPipe {
public:
    // Posts `requestMessage` to `window` for each request (its WPARAM goes to deliver),
    // and `serviceMessage` when a ModalWatch saw the pipe move (call service()).
    RequestPipe(const std::string& name, HWND__* window, unsigned requestMessage,
                unsigned serviceMessage);
    ~RequestPipe();
    RequestPipe(const RequestPipe&) = delete;
    RequestPipe& operator=(const RequestPipe&) = delete;

    // What the message loop waits on beside its messages (none without a pipe), and for
    // how long at most (INFINITE when nothing is timed).
    std::vector<void*> waitHandles() const;
    unsigned long waitMilliseconds() const;
    // Moves every instance on whose handle was signalled or whose wait ran out.
    void service();

    // For the posted request: "show" runs `show` once answered; every other request
    // goes to `handler`, whose answer may come later.
    void deliver(std::uintptr_t serial, const RequestHandler& handler,
                 const std::function<void()>& show);

    // While it lives, a short-lived thread waits on the pipe for the loop of a menu or a
    // box and posts the service message to the window.
    class ModalWatch {
    public:
        explicit ModalWatch(RequestPipe* pipe);
        ~ModalWatch();
        ModalWatch(const ModalWatch&) = delete;
        ModalWatch& operator=(const ModalWatch&) = delete;

    private:
        struct Impl;
        std::unique_ptr<Impl> d;
    };

private:
    struct Instance;
    struct Impl;
    std::shared_ptr<Impl> d;
};
