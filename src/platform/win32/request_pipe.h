#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/command_channel.h"

struct HWND__;

// The running copy's end of the pipe other processes of ours ask through. A thread takes
// one caller at a time, reads its request (bounded, for at most two seconds) and hands it
// to the window's own thread with a posted message; the answer travels back the same way.
// Only the current user may open the pipe, and remote callers are refused.
class RequestPipe {
public:
    // Posts `message` to `window` for each request; its LPARAM goes to Deliver.
    RequestPipe(const std::string& name, HWND__* window, unsigned message);
    ~RequestPipe();
    RequestPipe(const RequestPipe&) = delete;
    RequestPipe& operator=(const RequestPipe&) = delete;

    // On the window's thread, for the posted message: "show" runs `show` once answered;
    // every other request goes to `handler`.
    static void Deliver(std::intptr_t lParam, const RequestHandler& handler,
                        const std::function<void()>& show);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
