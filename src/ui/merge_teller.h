#pragma once

#include <string>
#include <vector>

#include "service/merge_on_disk.h"

class Backend;
class IdleGate;

// Whether notice `id` is one that tells of a merge.
bool IsMergeNotice(int id);

// Says what each merge of another machine's file did, without stopping anyone: a line
// on standard error at once, and a notice once the person is done with what they have
// open (a menu, a box, the form), at the latest after a few seconds. Nothing waits for
// the notice: a merge that went well is said in passing; one that needs looking at asks
// for it, and stays until the person closes it where the desktop can do that. Where no
// notice can be shown, the tray icon's tooltip carries the last such line.
class MergeTeller {
public:
    MergeTeller(Backend& backend, IdleGate& gate);
    MergeTeller(const MergeTeller&) = delete;
    MergeTeller& operator=(const MergeTeller&) = delete;

    void tell(const std::vector<CopyMerge>& merges);
    // Something else about the user's files said the same way, once (the day's backup
    // that could not be made): it asks to be looked at.
    void tellFileProblem(const std::string& title, const std::string& text);
    // The program is ending: the line is all that can still say it.
    void tellAtExit(const std::vector<CopyMerge>& merges);

    // Notice `id` could not be shown; true when it was one of ours.
    bool notShown(int id);
    // The line the tooltip adds for a merge no notice could show; empty: none.
    const std::string& tooltipLine() const { return m_tooltipLine; }

private:
    struct Told {
        int id = 0;
        std::string line;
    };

    Backend& m_backend;
    IdleGate& m_gate;
    // Each merge has a notice of its own, numbered past the reminders' and the first
    // run's.
    int m_nextId;
    std::vector<Told> m_told;
    std::string m_tooltipLine;
};
