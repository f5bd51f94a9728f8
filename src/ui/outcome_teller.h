#pragma once

#include "service/counter.h"

class Application;
class MergeTeller;

// Tells the person how a change made in the tray ended: the merges its save took in,
// and a failed save once per run of failures (memory keeps the change, and the next
// action and the exit try again); then the failure of the change's history line, if any.
class OutcomeTeller {
public:
    OutcomeTeller(Application& app, MergeTeller& merges) : m_app(app), m_merges(merges) {}

    void tell(const SaveOutcome& outcome);
    // The history line's failure after the save's: it ends the handler, and the error box
    // that every handler's guard shows names it.
    void tell(const ChangeOutcome& outcome);

private:
    Application& m_app;
    MergeTeller& m_merges;
};
