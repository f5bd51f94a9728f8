#include "ui/request_queue.h"

#include <algorithm>
#include <exception>
#include <string>

#include "service/counter.h"
#include "service/session.h"
#include "ui/goal_question.h"
#include "ui/idle_gate.h"
#include "ui/merge_teller.h"
#include "ui/tray_controller.h"
#include "widgets/application.h"

namespace {

ChannelReply toChannel(const ActionReply& reply) {
    return {reply.exitCode, reply.out, reply.err};
}

ChannelReply failed(const std::string& why) {
    return {ExitFailed, "", "plaudex: " + why + "\n"};
}

}  // namespace

struct RequestQueue::Pending {
    ChannelRequest request;
    Answer answer;
    bool answered = false;

    void reply(const ChannelReply& reply) {
        if (!answered) {
            answered = true;
            answer(reply);
        }
    }
    bool callerWaiting() const { return !request.callerWaiting || request.callerWaiting(); }
};

RequestQueue::RequestQueue(Application& app, Session& session, Counter& counter, IdleGate& gate,
                           MergeTeller& merges, GoalQuestion& goal, TrayController& controller)
    : m_app(app),
      m_session(session),
      m_counter(counter),
      m_gate(gate),
      m_merges(merges),
      m_goal(goal),
      m_controller(controller) {}

RequestQueue::~RequestQueue() {
    for (const auto& waiting : m_waiting) {
        if (const auto pending = waiting.lock()) {
            pending->reply(failed("the running copy is ending"));
        }
    }
}

void RequestQueue::take(const ChannelRequest& request, Answer answer) {
    if (m_session.closed()) {
        answer(failed("the running copy is ending"));
        return;
    }
    const bool status = request.verb == Verb::Status || request.verb == Verb::StatusJson;
    switch (request.verb) {
        case Verb::Status:
        case Verb::StatusJson:
            // While the program is still being made, even a status waits for it.
            if (m_open) {
                answerStatus(request, answer);
                return;
            }
            break;
        case Verb::Count:
        case Verb::Undo:
        case Verb::Restore:
            break;
        case Verb::Show:
            answer({ExitUsage, "", "plaudex: unknown request\n"});
            return;
    }
    auto pending = std::make_shared<Pending>();
    pending->request = request;
    pending->answer = std::move(answer);
    // Not past the caller's own wait: an answer after it would go unheard.
    int deadline = BusyWaitMilliseconds;
    if (request.waitMilliseconds > 0) {
        deadline = std::min(deadline, std::max(request.waitMilliseconds - AnswerMilliseconds, 0));
    }
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(),
                                   [](const std::weak_ptr<Pending>& w) { return w.expired(); }),
                    m_waiting.end());
    m_waiting.push_back(pending);
    m_gate.whenIdle(
        [this, pending, status] {
            if (status) {
                answerStatus(pending->request,
                             [pending](const ChannelReply& reply) { pending->reply(reply); });
            } else {
                run(pending);
            }
        },
        deadline, [this, pending] { giveUp(pending); });
}

bool RequestQueue::refusedWhileIniMissing(Pending& pending) const {
    // The file back, or an action in a menu, lifts this.
    if (const auto refusal = m_session.refusalWhileIniMissing()) {
        pending.reply(failed(*refusal));
        return true;
    }
    return false;
}

void RequestQueue::answerStatus(const ChannelRequest& request, const Answer& answer) {
    Pending pending{request, answer};
    if (refusedWhileIniMissing(pending)) {
        return;
    }
    // A status changes nothing, so it neither waits for nor closes what the user has open
    // (a menu, a box, the form): it answers at once, after the one look at the file every
    // command takes. Errors go to the caller, never into a box over a menu.
    try {
        // The look every command takes; what it finds (another machine's count, a reminder
        // set there) shows in the notices too.
        m_app.beforeCommand();
        ActionCommand command;
        command.verb = request.verb;
        const ActionReply reply = m_counter.run(command);
        m_merges.tell(reply.merges);
        pending.reply(toChannel(reply));
    } catch (const std::exception& e) {
        pending.reply(failed(e.what()));
    }
}

void RequestQueue::giveUp(const std::shared_ptr<Pending>& pending) {
    if (m_session.closed()) {
        pending->reply(failed("the running copy is ending"));
    } else if (!pending->callerWaiting()) {
        // Its caller gave up: nobody waits for the command any more.
        pending->reply(failed("the caller stopped waiting; nothing was done"));
    } else {
        pending->reply(failed("busy"));
    }
}

void RequestQueue::run(const std::shared_ptr<Pending>& pending) {
    if (pending->answered) {
        return;
    }
    if (m_session.closed()) {
        pending->reply(failed("the running copy is ending"));
        return;
    }
    // A restore is what brings a missing file back.
    if (pending->request.verb != Verb::Restore && refusedWhileIniMissing(*pending)) {
        return;
    }
    ActionCommand command;
    command.verb = pending->request.verb;
    command.action = pending->request.argument;
    command.callerWaiting = pending->request.callerWaiting;
    m_app.guarded([&] {
        // Held like a tray press, so a press while the goal question shows only closes
        // its menu.
        m_controller.asPress([&] {
            try {
                // What changed in the file outside shows in the answer, as in a menu.
                m_app.beforeCommand();
            } catch (const std::exception& e) {
                pending->reply(failed(e.what()));
                return;
            }
            const ActionReply reply = m_counter.run(command);
            m_app.changed();
            m_merges.tell(reply.merges);
            // Answered once the file is saved; the question at the goal is the user's, not
            // the caller's, so the caller does not wait for it.
            pending->reply(toChannel(reply));
            if (reply.goalSlot >= 0) {
                m_goal.ask(reply.goalSlot, reply.change);
            }
        });
    });
}
