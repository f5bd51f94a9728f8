#include "ui/idle_gate.h"

#include <algorithm>
#include <utility>

#include "widgets/application.h"
#include "widgets/backend.h"

struct IdleGate::Waiting {
    std::function<void()> run;
    std::function<void()> atDeadline;
    int timer = -1;
};

IdleGate::IdleGate(Application& app) : m_app(app) {
    m_app.onBoxClosed = [this] { busyEnded(); };
}

IdleGate::~IdleGate() {
    m_app.onBoxClosed = nullptr;
    Backend& backend = m_app.backend();
    // What still waits is its owner's to answer; no timer of ours outlives us.
    for (const auto& waiting : m_waiting) {
        backend.cancelLater(waiting->timer);
    }
    if (m_wakeTimer >= 0) {
        backend.cancelLater(m_wakeTimer);
    }
}

IdleGate::Hold::Hold(IdleGate& gate) : m_gate(&gate) {
    ++m_gate->m_holds;
}

IdleGate::Hold::~Hold() {
    release();
}

IdleGate::Hold::Hold(Hold&& other) noexcept : m_gate(std::exchange(other.m_gate, nullptr)) {}

IdleGate::Hold& IdleGate::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        release();
        m_gate = std::exchange(other.m_gate, nullptr);
    }
    return *this;
}

void IdleGate::Hold::release() {
    if (m_gate) {
        IdleGate* gate = std::exchange(m_gate, nullptr);
        --gate->m_holds;
        gate->busyEnded();
    }
}

bool IdleGate::idle() const {
    return m_holds == 0 && !m_app.boxOpen();
}

void IdleGate::whenIdle(std::function<void()> run, int deadlineMilliseconds,
                        std::function<void()> atDeadline) {
    if (idle() && m_waiting.empty()) {
        run();
        return;
    }
    auto waiting = std::make_shared<Waiting>();
    waiting->run = std::move(run);
    waiting->atDeadline = std::move(atDeadline);
    const std::weak_ptr<Waiting> weak = waiting;
    waiting->timer = m_app.backend().callLater(deadlineMilliseconds, [this, weak] {
        if (const auto expired = weak.lock()) {
            giveUp(expired);
        }
    });
    m_waiting.push_back(std::move(waiting));
    // Idle while others still wait: their wake is on its way, or due now.
    if (idle()) {
        wakeSoon();
    }
}

void IdleGate::busyEnded() {
    // Those running now go on by themselves once the one in hand returns.
    if (!m_running && !m_waiting.empty() && idle()) {
        wakeSoon();
    }
}

void IdleGate::wakeSoon() {
    // From the loop: the handler that ended the busy time (a box's, a press's) returns
    // first, and nothing runs inside a desktop's callback.
    if (m_wakeTimer < 0) {
        m_wakeTimer = m_app.backend().callLater(0, [this] {
            m_wakeTimer = -1;
            runWaiting();
        });
    }
}

void IdleGate::runWaiting() {
    if (m_running) {
        return;
    }
    m_running = true;
    while (!m_waiting.empty() && idle()) {
        const std::shared_ptr<Waiting> next = m_waiting.front();
        m_waiting.pop_front();
        m_app.backend().cancelLater(next->timer);
        m_app.guarded([&] { next->run(); });
    }
    m_running = false;
}

void IdleGate::giveUp(const std::shared_ptr<Waiting>& waiting) {
    const auto found = std::find(m_waiting.begin(), m_waiting.end(), waiting);
    if (found == m_waiting.end()) {
        return;
    }
    m_waiting.erase(found);
    if (waiting->atDeadline) {
        m_app.guarded([&] { waiting->atDeadline(); });
    }
}
