#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "os/command_channel.h"

class Application;
class Counter;
class GoalQuestion;
class IdleGate;
class MergeTeller;
class Session;
class TrayController;

// The requests of other processes of ours (the command line's count, undo, status and
// restore), from as many callers at once as come: none waits for another. A status
// changes nothing, so it answers at once whatever the person has open. A count, undo or
// restore runs as the menu's command would, but never inside one: it waits its turn for
// the idle gate, and at the gate's deadline (shorter than the caller's own wait) it is
// told "busy" and nothing changes.
class RequestQueue {
public:
    RequestQueue(Application& app, Session& session, Counter& counter, IdleGate& gate,
                 MergeTeller& merges, GoalQuestion& goal, TrayController& controller);
    // Those still waiting hear that the running copy is ending.
    ~RequestQueue();
    RequestQueue(const RequestQueue&) = delete;
    RequestQueue& operator=(const RequestQueue&) = delete;

    using Answer = std::function<void(const ChannelReply&)>;
    // `answer` is called once.
    void take(const ChannelRequest& request, Answer answer);
    // The start-up is done: a status no longer waits for it.
    void open() { m_open = true; }

private:
    struct Pending;

    void answerStatus(const ChannelRequest& request, const Answer& answer);
    void run(const std::shared_ptr<Pending>& pending);
    void giveUp(const std::shared_ptr<Pending>& pending);
    // Refused while the INI file is gone beside a log that shows the folder in use.
    bool refusedWhileIniMissing(Pending& pending) const;

    Application& m_app;
    Session& m_session;
    Counter& m_counter;
    IdleGate& m_gate;
    MergeTeller& m_merges;
    GoalQuestion& m_goal;
    TrayController& m_controller;
    std::vector<std::weak_ptr<Pending>> m_waiting;
    bool m_open = false;
};
