#include "ui/icon_face_presenter.h"

#include "base/date_time.h"
#include "service/session.h"
#include "widgets/application.h"
#include "widgets/backend.h"

IconFacePresenter::IconFacePresenter(Application& app, Backend& backend, const Session& session)
    : m_app(app), m_backend(backend), m_session(session) {}

std::optional<std::int64_t> IconFacePresenter::update(const std::vector<ActionStanding>& standings,
                                                      std::int64_t now) {
    const IconShows shows = IconShowsOf(m_session.settings().iconShows);
    std::vector<ReminderAction> actions;
    if (shows == IconShows::OpenToday) {
        for (const ActionStanding& standing : standings) {
            ReminderAction action;
            action.slot = standing.slot;
            action.countableNow = standing.countable();
            action.heldUntil = standing.heldUntil;
            action.lastCountedAt = StampToMSecs(m_session.actions()[standing.slot].lastCountAt);
            actions.push_back(action);
        }
    }
    const IconFacePlan plan =
        PlanIconFace(shows, m_session.actions(), actions, now, m_session.settings().dayStartHour);
    if (plan.face != m_shown) {
        m_shown = plan.face;
        m_backend.updateTrayIcon({m_app.title(), "MAINICON", plan.face});
    }
    return plan.changesAt;
}
