#include "ui/reminder_presenter.h"

#include <algorithm>
#include <climits>

#include "base/date_time.h"
#include "model/remind_at.h"
#include "model/reminder_notice.h"
#include "model/tray_tooltip.h"
#include "os/command_channel.h"
#include "os/wall_clock_delay.h"
#include "service/counter.h"
#include "service/session.h"
#include "ui/idle_gate.h"
#include "ui/merge_teller.h"
#include "ui/program_names.h"
#include "widgets/application.h"
#include "widgets/backend.h"

namespace {

// The first run's notice is no action's: it takes an id no slot has.
constexpr int FirstRunNoticeId = 100;

std::vector<ReminderAction> reminderActionsOf(const Session& session,
                                              const std::vector<ActionStanding>& standings) {
    std::vector<ReminderAction> actions;
    for (const ActionStanding& standing : standings) {
        const RewardSlot& slot = session.actions()[standing.slot];
        ReminderAction action;
        action.slot = standing.slot;
        action.schedule = ScheduleOf(slot.remindAt, slot.remindDays);
        action.countableNow = standing.countable();
        action.heldUntil = standing.heldUntil;
        action.lastCountedAt = StampToMSecs(slot.lastCountAt);
        actions.push_back(action);
    }
    return actions;
}

}  // namespace

ReminderPresenter::ReminderPresenter(Application& app, Backend& backend, Session& session,
                                     IdleGate& gate, const MergeTeller& merges,
                                     std::function<void(int n)> count)
    : m_app(app),
      m_backend(backend),
      m_session(session),
      m_gate(gate),
      m_merges(merges),
      m_count(std::move(count)) {
    const std::weak_ptr<int> alive = m_alive;
    m_backend.watchWallClock([this, alive] {
        if (!alive.lock()) {
            return;
        }
        // What was planned in wall-clock time is planned again on the new clock, once the
        // look at the file has taken in what changed there meanwhile.
        m_backend.cancelLater(m_wakeTimer);
        m_wakeTimer = -1;
        m_wakeAt.reset();
        m_app.guarded([this] { m_app.beforeCommand(); });
    });
}

ReminderPresenter::~ReminderPresenter() {
    m_alive.reset();
    m_backend.watchWallClock(nullptr);
    m_backend.cancelLater(m_wakeTimer);
}

void ReminderPresenter::rememberThePreviousRun(const std::string& started,
                                               const std::string& exited) {
    // A run that was up at today's time and ended cleanly after it spoke then (or found
    // the action counted): a start later the same day must not say it again. A run that
    // crashed leaves no exit stamp, and its notice may be said once more.
    const std::optional<std::int64_t> from = StampToMSecs(started);
    const std::optional<std::int64_t> to = StampToMSecs(exited);
    if (!from || !to || *to < *from) {
        return;
    }
    const std::int64_t now = GateNow();
    const int dayStartHour = m_session.settings().dayStartHour;
    const std::int64_t today = DayNumberOf(now, dayStartHour);
    for (int n = 0; n < SlotCount; ++n) {
        const RewardSlot& slot = m_session.actions()[n];
        if (!slot.registered()) {
            continue;
        }
        const ReminderSchedule schedule = ScheduleOf(slot.remindAt, slot.remindDays);
        for (const std::int64_t due : RemindersDueOn(today, schedule, dayStartHour)) {
            if (*from <= due && due <= *to && *to <= now) {
                m_reminders[n].shownOnDay = today;
                m_reminders[n].spokeFor = due;
            }
        }
    }
}

void ReminderPresenter::welcome() {
    // Without a notification server the tooltip still says it.
    Notice welcome;
    welcome.id = FirstRunNoticeId;
    welcome.title = FirstRunNoticeTitle();
    welcome.body = FirstRunHint();
    m_backend.showNotice(welcome);
    m_firstRunNoticeOpen = true;
}

void ReminderPresenter::catchUp() {
    if (m_session.closed()) {
        return;
    }
    // Where each action stands, worked out once for both.
    const std::int64_t now = GateNow();
    const std::vector<ActionStanding> standings = StandingsAt(
        m_session.actions(), m_session.pausedSet(), now, m_session.settings().dayStartHour);
    planReminders(standings, now);
    updateTooltip(standings, now);
    // The one timer also wakes when time alone changes the icon (a day starts, a cycle
    // opens), never for less.
    if (const std::optional<std::int64_t> faceChanges = m_iconFace.update(standings, now)) {
        setWakeTimer(*faceChanges, now);
    }
}

void ReminderPresenter::planReminders(const std::vector<ActionStanding>& standings,
                                      std::int64_t now) {
    const ReminderPlan plan = PlanReminders(reminderActionsOf(m_session, standings), m_reminders,
                                            now, m_session.settings().dayStartHour);
    m_reminders = plan.records;
    for (const int n : plan.withdraw) {
        m_showings.erase(n);
        m_backend.withdrawNotice(n);
    }
    for (const int n : plan.show) {
        showReminder(n);
    }
    if (plan.wakeAt) {
        setWakeTimer(*plan.wakeAt, now);
    }
}

void ReminderPresenter::showReminder(int n) {
    const RewardSlot& slot = m_session.actions().at(n);
    Notice notice;
    notice.id = n;
    notice.title = slot.name;
    notice.body = ReminderNoticeBody(slot);
    notice.offerCount = true;
    notice.stays = true;
    m_showings[n] = ++m_lastShowing;
    m_backend.showNotice(notice);
}

bool ReminderPresenter::stillShowing(int n, std::uint64_t showing) const {
    const auto record = m_reminders.find(n);
    const auto shown = m_showings.find(n);
    return record != m_reminders.end() && record->second.open && shown != m_showings.end() &&
           shown->second == showing;
}

void ReminderPresenter::setWakeTimer(std::int64_t wakeAt, std::int64_t now) {
    // One timer: a later wake than the pending one needs none (that one plans again when
    // it comes); an earlier one takes its place.
    if (m_wakeAt && *m_wakeAt <= wakeAt) {
        return;
    }
    m_backend.cancelLater(m_wakeTimer);
    m_wakeAt = wakeAt;
    // The planner never looks further than two days ahead, well inside an int.
    const auto delay =
        static_cast<int>(std::min<std::int64_t>(WallClockDelay(now, wakeAt), INT_MAX));
    m_wakeTimer = m_backend.callLater(delay, [this] {
        m_wakeTimer = -1;
        m_wakeAt.reset();
        // A count made meanwhile in the file (another machine) keeps the notice away; the
        // planning itself runs once the handler returns.
        m_app.guarded([this] { m_app.beforeCommand(); });
    });
}

void ReminderPresenter::updateTooltip(const std::vector<ActionStanding>& standings,
                                      std::int64_t now) {
    std::vector<TooltipAction> actions;
    for (const ActionStanding& standing : standings) {
        const RewardSlot& slot = m_session.actions()[standing.slot];
        TooltipAction action;
        action.name = slot.name;
        action.points = slot.points;
        action.goal = slot.goal;
        action.paused = standing.paused;
        action.heldUntil = standing.heldUntil;
        action.lastCountedAt = StampToMSecs(slot.lastCountAt);
        actions.push_back(std::move(action));
    }
    std::string text = TrayTooltipText(Tr(ApplicationTitle), actions, now);
    if (actions.empty()) {
        text += "\n" + FirstRunHint();
    }
    if (!m_merges.tooltipLine().empty()) {
        text += "\n" + m_merges.tooltipLine();
    }
    if (const std::size_t limit = m_backend.trayTooltipLimit(); limit > 0) {
        text = CutToUtf16Units(text, limit);
    }
    if (text != m_tooltip) {
        m_tooltip = text;
        m_backend.setTrayTooltip(text);
    }
}

void ReminderPresenter::countChosen(int id) {
    const auto shown = m_showings.find(id);
    // A press the server reports twice, or a second one while the first waits, and a
    // press in a notice already taken away (its action counted from another door) are
    // the same count's, or none's.
    if (m_session.closed() || shown == m_showings.end() || !stillShowing(id, shown->second) ||
        !m_countsWaiting.insert(id).second) {
        return;
    }
    const std::uint64_t showing = shown->second;
    const std::weak_ptr<int> alive = m_alive;
    m_gate.whenIdle(
        [this, alive, id, showing] {
            if (!alive.lock()) {
                return;
            }
            m_countsWaiting.erase(id);
            // Counted meanwhile from elsewhere, or its day over: this press counts nothing.
            if (!m_session.closed() && stillShowing(id, showing)) {
                m_count(id);
            }
        },
        BusyWaitMilliseconds,
        [this, alive, id, showing] {
            if (!alive.lock()) {
                return;
            }
            // Nobody waits for an answer: past the deadline the press is let go, and the
            // reminder, still not done, stays in view (a server may have closed it on
            // the press).
            m_countsWaiting.erase(id);
            if (!m_session.closed() && stillShowing(id, showing)) {
                showReminder(id);
            }
        });
}

void ReminderPresenter::clicked(int id) {
    if (id == FirstRunNoticeId) {
        m_firstRunNoticeOpen = false;
    }
    if (!m_session.closed()) {
        m_backend.showYourself();
    }
}

void ReminderPresenter::withdrawAll() {
    for (auto& [n, record] : m_reminders) {
        if (record.open) {
            record.open = false;
            m_backend.withdrawNotice(n);
        }
    }
    m_showings.clear();
    if (m_firstRunNoticeOpen) {
        m_firstRunNoticeOpen = false;
        m_backend.withdrawNotice(FirstRunNoticeId);
    }
    m_backend.cancelLater(m_wakeTimer);
    m_wakeTimer = -1;
    m_wakeAt.reset();
}
