#include "report/tally.h"

#include <algorithm>
#include <cstdio>

// Howard Hinnant's days-from-civil: exact for every Gregorian date, no tables.
int dayNumber(int year, int month, int day) {
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CivilDate civilDate(int z) {
    z += 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = z - era * 146097;
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    const int d = doy - (153 * mp + 2) / 5 + 1;
    const int m = mp < 10 ? mp + 3 : mp - 9;
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

int weekdayOf(int day) {
    // 1970-01-01 was a Thursday (3 when Monday is 0).
    return ((day % 7) + 7 + 3) % 7;
}

std::string dateText(int day) {
    const CivilDate d = civilDate(day);
    char text[16];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", d.year, d.month, d.day);
    return text;
}

ActionSummary summarize(const ActionTally& action, int today) {
    ActionSummary s;
    const CivilDate now = civilDate(today);
    const int weekStart = today - weekdayOf(today);
    const int monthStart = dayNumber(now.year, now.month, 1);
    Streak run;
    for (const auto& [day, tally] : action.days) {
        if (tally.counts <= 0) {
            continue;
        }
        const Period p{tally.counts, tally.points};
        const auto add = [&p](Period& to) {
            to.counts += p.counts;
            to.points += p.points;
        };
        add(s.total);
        if (day == today) {
            add(s.today);
        }
        if (day >= weekStart && day <= today) {
            add(s.week);
        }
        if (day >= monthStart && day <= today) {
            add(s.month);
        }
        if (run.days > 0 && day == run.last + 1) {
            ++run.days;
            run.last = day;
        } else {
            run = {1, day, day};
        }
        if (run.days >= s.best.days) {
            s.best = run;
        }
        if (day <= today && run.last >= today - 1) {
            s.current = run;
        }
    }
    return s;
}

ReportTally::ReportTally(const std::vector<KnownAction>& slots) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].name.empty() || m_index.count(slots[i].name)) {
            continue;
        }
        m_known.push_back(slots[i]);
        m_index.emplace(slots[i].name, m_actions.size());
        ActionTally& action = m_actions.emplace_back();
        action.nameBytes = slots[i].name;
        action.slot = static_cast<int>(i);
    }
}

std::size_t ReportTally::actionIndex(std::string_view nameBytes) {
    if (const auto found = m_index.find(nameBytes); found != m_index.end()) {
        return found->second;
    }
    m_index.emplace(std::string(nameBytes), m_actions.size());
    m_actions.emplace_back().nameBytes = std::string(nameBytes);
    return m_actions.size() - 1;
}

void ReportTally::add(const LogLine& line) {
    ++m_lines;
    const std::string_view date = line.dateText.substr(0, 10);
    if (m_firstDate.empty() || date < m_firstDate) {
        m_firstDate = date;
    }
    if (m_lastDate.empty() || date > m_lastDate) {
        m_lastDate = date;
    }
    ActionTally& action = m_actions[actionIndex(line.name)];
    const int day = dayNumber(line.year, line.month, line.day);
    switch (line.kind) {
        case LineKind::Count: {
            DayTally& tally = action.days[day];
            tally.counts += 1;
            tally.points += std::int64_t{line.newPoints} - line.oldPoints;
            action.hours[weekdayOf(day)][line.hour] += 1;
            if (line.dateText > std::string_view(action.lastCount)) {
                action.lastCount = line.dateText;
            }
            action.goals += line.goal ? 1 : 0;
            action.pendingStamp = line.dateText;
            action.pendingOld = line.oldPoints;
            action.pendingIsGoal = line.goal;
            break;
        }
        case LineKind::Undo: {
            // An undo takes back the action's latest standing count, so a count undone
            // the same day (or later) is not counted at all.
            for (auto it = action.days.rbegin(); it != action.days.rend(); ++it) {
                if (it->second.counts > 0) {
                    it->second.counts -= 1;
                    it->second.points = std::max<std::int64_t>(
                        0, it->second.points - (std::int64_t{line.oldPoints} - line.newPoints));
                    break;
                }
            }
            action.pendingStamp.clear();
            break;
        }
        case LineKind::Reset:
            // Answering the goal question with Yes writes the reset with the count's own
            // stamp and old points; that is the only trace of a goal whose message is
            // empty.
            if (!action.pendingIsGoal && line.dateText == action.pendingStamp &&
                line.oldPoints == action.pendingOld) {
                action.goals += 1;
            }
            action.pendingStamp.clear();
            break;
        case LineKind::Registration:
        case LineKind::Deletion:
            action.pendingStamp.clear();
            break;
    }
}
