#pragma once

#include <deque>
#include <functional>
#include <memory>

class Application;

// Whether the person is busy with something of ours: a press on the icon with its menu
// and command, a box, the registration form, or the program still starting. What must
// never run inside those (a request's count, the notice's Count, a notice about a merge)
// waits here for the moment they end, in the order it came, or gives up at its deadline.
// Woken by the events that end them, never by looking again and again.
class IdleGate {
public:
    explicit IdleGate(Application& app);
    ~IdleGate();
    IdleGate(const IdleGate&) = delete;
    IdleGate& operator=(const IdleGate&) = delete;

    // Busy for as long as it lives: a press being handled, the form on screen.
    class Hold {
    public:
        Hold() = default;
        explicit Hold(IdleGate& gate);
        ~Hold();
        Hold(Hold&& other) noexcept;
        Hold& operator=(Hold&& other) noexcept;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        void release();
        IdleGate* m_gate = nullptr;
    };
    Hold hold() { return Hold(*this); }

    bool idle() const;

    // Runs `run` now when idle and nothing waits before it, else once idle. When
    // `deadlineMilliseconds` pass first, runs `atDeadline` instead (if given).
    void whenIdle(std::function<void()> run, int deadlineMilliseconds,
                  std::function<void()> atDeadline);

private:
    struct Waiting;

    void busyEnded();
    void wakeSoon();
    void runWaiting();
    void giveUp(const std::shared_ptr<Waiting>& waiting);

    Application& m_app;
    int m_holds = 0;
    std::deque<std::shared_ptr<Waiting>> m_waiting;
    // A wake planned on the loop, and whether the waiting run now.
    int m_wakeTimer = -1;
    bool m_running = false;
};
