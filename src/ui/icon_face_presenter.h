#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/icon_face.h"
#include "model/status.h"

class Application;
class Backend;
class Session;

// What the tray icon shows over its mark (the person's choice of IconShows), brought in
// line with the session whenever the tooltip is: after every handler and at the instant
// the reminders planned. It plans no look of its own; it tells when time alone will
// change the face, and the one timer looks again then.
class IconFacePresenter {
public:
    IconFacePresenter(Application& app, Backend& backend, const Session& session);
    IconFacePresenter(const IconFacePresenter&) = delete;
    IconFacePresenter& operator=(const IconFacePresenter&) = delete;

    // The face for where each registered action stands at `now`, drawn when it changed.
    // Returns when time alone will change it next, if it will.
    std::optional<std::int64_t> update(const std::vector<ActionStanding>& standings,
                                       std::int64_t now);

private:
    Application& m_app;
    Backend& m_backend;
    const Session& m_session;
    // What the icon shows now: the bare mark until the first look.
    IconFace m_shown;
};
