#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/reminder_planner.h"
#include "model/status.h"
#include "ui/icon_face_presenter.h"

class Application;
class Backend;
class IdleGate;
class MergeTeller;
class Session;

// Reminders, the tray icon's tooltip and its face: after every change, at the planned
// instant and when the wall clock moved, the notices are brought in line with the state
// and the one timer is set to the next instant that matters; nothing periodic. Also the
// first run's notice, and what the person does with a notice.
//
// A reminder's notice stays until it is done: the action counted (from any door, and
// taken away before anything that count shows), paused, its day over, or the program
// gone. The desktop keeps it that long where it can, and shows it again when its
// notification server comes back (see Notice::stays).
class ReminderPresenter {
public:
    // `count` counts slot `n` as its count item does.
    ReminderPresenter(Application& app, Backend& backend, Session& session, IdleGate& gate,
                      const MergeTeller& merges, std::function<void(int n)> count);
    ~ReminderPresenter();
    ReminderPresenter(const ReminderPresenter&) = delete;
    ReminderPresenter& operator=(const ReminderPresenter&) = delete;

    // What the run before this one said today: it was running at the reminder's time.
    void rememberThePreviousRun(const std::string& started, const std::string& exited);
    // The first file of this user's: the one time nothing tells where to begin.
    void welcome();
    void catchUp();
    // Nothing of ours stays on screen once the program is gone: its buttons would count
    // into nothing.
    void withdrawAll();

    // The notice's "Count": counted as the count item would be, never inside another
    // command; it waits as a request does. Only the Count of a reminder still open counts,
    // and only once: a second press, or one in a notice whose action was counted
    // meanwhile, counts nothing.
    void countChosen(int id);
    // A click on a notice does what a second launch does.
    void clicked(int id);

private:
    void planReminders(const std::vector<ActionStanding>& standings, std::int64_t now);
    void setWakeTimer(std::int64_t wakeAt, std::int64_t now);
    void showReminder(int n);
    // Whether reminder `n` is on screen still as the notice shown `showing`-th.
    bool stillShowing(int n, std::uint64_t showing) const;
    void updateTooltip(const std::vector<ActionStanding>& standings, std::int64_t now);

    Application& m_app;
    Backend& m_backend;
    Session& m_session;
    IdleGate& m_gate;
    const MergeTeller& m_merges;
    std::function<void(int)> m_count;
    // What was said by reminders this run, and the one pending wake: its instant and its
    // timer.
    ReminderRecords m_reminders;
    // Each reminder's notice by the number of its showing, and those whose Count was
    // pressed and waits to run: a press on a notice shown before, or a second press,
    // counts nothing.
    std::map<int, std::uint64_t> m_showings;
    std::uint64_t m_lastShowing = 0;
    std::set<int> m_countsWaiting;
    std::optional<std::int64_t> m_wakeAt;
    int m_wakeTimer = -1;
    bool m_firstRunNoticeOpen = false;
    std::string m_tooltip;
    // What the icon shows over its mark, brought in line where the tooltip is.
    IconFacePresenter m_iconFace{m_app, m_backend, m_session};
    // Tasks handed to the loop hold it weakly: gone, the presenter takes no more of them.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
