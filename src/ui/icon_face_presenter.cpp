/*
 * Plans the tray icon's face afresh on each update from settings, actions and standings, and calls
 * the backend only when it differs from m_shown.
 */
#include "ui/icon_face_presenter.h"

#include "service/session.h"
#include "widgets/application.h"
#include "widgets/backend.h"

IconFacePresenter::IconFacePresenter(Application& app, Backend& backend, const Session& session)
    : m_app(app), m_backend(backend), m_session(session) {}

std::optional<std::int64_t> IconFacePresenter::update(const std::vector<ActionStanding>& standings,
                                                      std::int64_t now) {
    const IconFacePlan plan =
        PlanIconFace(IconShowsOf(m_session.settings().iconShows), m_session.actions(), standings,
                     now, m_session.settings().dayStartHour);
    // A first plan equal to a default IconFace draws nothing.
    if (plan.face != m_shown) {
        m_shown = plan.face;
        m_backend.updateTrayIcon({m_app.title(), "MAINICON", plan.face});
    }
    // Handed back even without a redraw, so the next look can still be timed.
    return plan.changesAt;
}
