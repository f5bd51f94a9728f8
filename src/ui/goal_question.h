#pragma once

#include "model/counting_rules.h"

class Application;
class Counter;
class OutcomeTeller;
class RegistrationForm;
class Session;

// The question a count that reached its goal asks, whichever door the count came
// through, and what its answer does: reset the points, open the action's form, or
// nothing.
class GoalQuestion {
public:
    GoalQuestion(Application& app, Session& session, Counter& counter, OutcomeTeller& outcomes,
                 RegistrationForm& form)
        : m_app(app), m_session(session), m_counter(counter), m_outcomes(outcomes), m_form(form) {}

    // After count `change` of slot `n`.
    void ask(int n, const PointChange& change);

private:
    Application& m_app;
    Session& m_session;
    Counter& m_counter;
    OutcomeTeller& m_outcomes;
    RegistrationForm& m_form;
};
