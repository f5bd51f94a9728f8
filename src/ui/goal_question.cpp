#include "ui/goal_question.h"

#include "service/counter.h"
#include "service/session.h"
#include "ui/outcome_teller.h"
#include "ui/registration_form.h"
#include "widgets/application.h"

void GoalQuestion::ask(int n, const PointChange& change) {
    const RewardSlot& slot = m_session.actions().at(n);
    switch (m_app.ask(GoalQuestionText(slot), BoxButtons::YesNoCancel)) {
        case BoxAnswer::Yes:
            // The line names the points before the count, as the goal line does.
            m_outcomes.tell(m_counter.resetPoints(n, change.stamp, change.oldPoint));
            break;
        case BoxAnswer::No:
            m_form.open(n);
            break;
        default:
            break;
    }
}
