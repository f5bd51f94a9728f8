#include "ui/merge_teller.h"

#include <algorithm>
#include <cstdio>

#include "os/command_channel.h"
#include "service/merge_text.h"
#include "ui/idle_gate.h"
#include "widgets/backend.h"

namespace {

// Reminders take the slots' numbers and the first run's notice 100.
constexpr int FirstMergeNoticeId = 200;
// Notices kept in mind in case the desktop says it could not show them.
constexpr std::size_t NoticesKept = 16;

}  // namespace

bool IsMergeNotice(int id) {
    return id >= FirstMergeNoticeId;
}

MergeTeller::MergeTeller(Backend& backend, IdleGate& gate)
    : m_backend(backend), m_gate(gate), m_nextId(FirstMergeNoticeId) {}

void MergeTeller::tell(const std::vector<CopyMerge>& merges) {
    for (const CopyMerge& copy : merges) {
        if (!WorthTelling(copy)) {
            continue;
        }
        const std::string line = MergeLine(copy);
        std::fprintf(stderr, "plaudex: %s\n", line.c_str());
        Notice notice;
        notice.title = MergeNoticeTitle(copy);
        notice.body = MergeBoxText(copy);
        notice.needsAttention = NeedsAttention(copy);
        // The same said again (a copy that still cannot be taken in, at every look)
        // replaces its notice instead of stacking another.
        const auto same = std::find_if(m_told.begin(), m_told.end(),
                                       [&line](const Told& told) { return told.line == line; });
        if (same != m_told.end()) {
            notice.id = same->id;
        } else {
            notice.id = m_nextId++;
            m_told.push_back({notice.id, line});
            if (m_told.size() > NoticesKept) {
                m_told.erase(m_told.begin());
            }
        }
        // Passive either way: shown once the person is done, or at the deadline anyway.
        const auto show = [this, notice] { m_backend.showNotice(notice); };
        m_gate.whenIdle(show, BusyWaitMilliseconds, show);
    }
}

void MergeTeller::tellFileProblem(const std::string& title, const std::string& text) {
    std::fprintf(stderr, "plaudex: %s\n", text.c_str());
    Notice notice;
    notice.id = m_nextId++;
    notice.title = title;
    notice.body = text;
    notice.needsAttention = true;
    m_told.push_back({notice.id, text});
    if (m_told.size() > NoticesKept) {
        m_told.erase(m_told.begin());
    }
    const auto show = [this, notice] { m_backend.showNotice(notice); };
    m_gate.whenIdle(show, BusyWaitMilliseconds, show);
}

void MergeTeller::tellAtExit(const std::vector<CopyMerge>& merges) {
    for (const CopyMerge& copy : merges) {
        if (WorthTelling(copy)) {
            std::fprintf(stderr, "plaudex: %s\n", MergeLine(copy).c_str());
        }
    }
}

bool MergeTeller::notShown(int id) {
    const auto told =
        std::find_if(m_told.begin(), m_told.end(), [id](const Told& t) { return t.id == id; });
    if (told == m_told.end()) {
        return false;
    }
    m_tooltipLine = told->line;
    return true;
}
