/*
 * Tells a save's merges, then a failed backup, then success or failure; a change's history error
 * is rethrown last, once the rest is told.
 */
#include "ui/outcome_teller.h"

#include <stdexcept>

#include "base/language.h"
#include "ui/merge_teller.h"
#include "widgets/application.h"

void OutcomeTeller::tell(const SaveOutcome& outcome) {
    m_merges.tell(outcome.merges);
    if (!outcome.backupProblem.empty()) {
        // The change is saved; only its day's backup is missing, which stops no one.
        m_merges.tellFileProblem(Tr("バックアップを作れませんでした"), outcome.backupProblem);
    }
    // A failure with tellUser unset falls through both branches and stays silent.
    if (outcome.saved) {
        m_app.noteSaveSucceeded();
    } else if (outcome.tellUser) {
        m_app.handleException(std::runtime_error(outcome.failure));
    }
}

void OutcomeTeller::tell(const ChangeOutcome& outcome) {
    tell(outcome.save);
    if (outcome.historyFailure) {
        std::rethrow_exception(outcome.historyFailure);
    }
}
