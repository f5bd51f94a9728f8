/*
 * Turns a stream of parsed log lines into figures per action, by day and by hour of the week, and
 * works out totals and streaks from them. The constructor enters the registered slots first, so
 * they get the lowest indices; add() then finds or creates the line's action through a hash index
 * over the kept names and updates that action's sorted runs. Days are plain integers, so week
 * starts, streaks and day shifts are simple arithmetic. summarize() and totalOf() read one
 * action's runs and change nothing. A small ring of recent counts lives on between calls to add(),
 * so lines must be fed in log order.
 */
#include "report/tally.h"

#include <algorithm>
#include <cstdio>

#include "base/date_time.h"

// Howard Hinnant's days-from-civil: exact for every Gregorian date, no tables.
int dayNumber(int year, int month, int day) {
    // Years are taken to start in March, which puts the leap day at the very end: January and
    // February belong to the year before.
    const int y = year - (month <= 2 ? 1 : 0);
    // Division truncates toward zero, so 399 is taken off a negative year first to round down; yoe
    // then stays within 0 to 399.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, y is 1969, era 4, yoe 369 and doy 306, so doe is 135080 and 4 * 146097 +
    // 135080 - 719468 gives 0.
    return era * 146097 + doe - 719468;
}

// The inverse of dayNumber(), with the same March-based years and 400-year eras of 146097 days.
CivilDate civilDate(int z) {
    z += 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const int doe = z - era * 146097;
    // The corrections cancel the leap days before dividing by 365. On an era's last day, 146096 -
    // 100 + 4 - 1 = 145999 gives year 399, where the plain division would give 400.
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    const int d = doy - (153 * mp + 2) / 5 + 1;
    const int m = mp < 10 ? mp + 3 : mp - 9;
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// The shift is made on the day number, so it crosses month and year ends by itself: with a start
// hour of 4 in effect, 02:00 on 1 March counts for the last day of February.
int dayNumberAt(int year, int month, int day, int hour, int dayStartHour) {
    const int date = dayNumber(year, month, day);
    return hour < ValidDayStartHour(dayStartHour) ? date - 1 : date;
}

// The remainder of a negative day is negative, so 7 is added before the final modulo: day -1 gives
// (-1 + 7 + 3) % 7 = 2, a Wednesday.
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

// Longer text is cut at 19 characters and shorter text keeps zero bytes at its end. With
// fixed-width fields, largest first, comparing two stamps compares their times.
StampText stampOf(std::string_view dateText) {
    StampText stamp{};
    std::copy_n(dateText.begin(), std::min(dateText.size(), stamp.size()), stamp.begin());
    return stamp;
}

const DayTally* ActionTally::dayTally(int day) const {
    const DayTally* found = std::lower_bound(
        days.begin(), days.end(), day, [](const DayTally& entry, int d) { return entry.day < d; });
    return found != days.end() && found->day == day ? found : nullptr;
}

// Finds or creates the entry, inserting at the lower bound so the run stays sorted for the binary
// searches. A later insertion may move the entries, so don't hold on to the reference.
DayTally& ActionTally::dayTally(int day) {
    // Lines come in time order, so the day is nearly always the last one or a new last.
    if (!days.empty() && days.back().day == day) {
        return days.back();
    }
    DayTally* found = std::lower_bound(days.begin(), days.end(), day,
                                       [](const DayTally& entry, int d) { return entry.day < d; });
    if (found != days.end() && found->day == day) {
        return *found;
    }
    DayTally fresh;
    fresh.day = day;
    return *days.insert(found, fresh);
}

std::int32_t ActionTally::hours(int weekday, int hour) const {
    // The largest cell is 6 * 24 + 23 = 167, which fits in a byte.
    const auto cell = static_cast<std::uint8_t>(weekday * 24 + hour);
    const auto found =
        std::lower_bound(hourCells.begin(), hourCells.end(), cell,
                         [](const HourCell& entry, std::uint8_t c) { return entry.cell < c; });
    return found != hourCells.end() && found->cell == cell ? found->counts : 0;
}

std::string ActionTally::lastCountText() const {
    return lastCount == StampText{} ? std::string()
                                    : std::string(lastCount.begin(), lastCount.end());
}

Period totalOf(const ActionTally& action) {
    Period total;
    for (const DayTally& tally : action.days) {
        // An undo can bring a day down to zero counts but leaves its entry in place; points still
        // on such a day are left out here.
        if (tally.counts > 0) {
            total.counts += tally.counts;
            total.points += tally.points;
        }
    }
    return total;
}

// One pass over the days, relying on their ascending order to build the streaks. Days after
// `today` still enter the total and the best streak, but not the week or month.
ActionSummary summarize(const ActionTally& action, int today) {
    ActionSummary s;
    const CivilDate now = civilDate(today);
    const int weekStart = today - weekdayOf(today);
    const int monthStart = dayNumber(now.year, now.month, 1);
    Streak run;
    for (const DayTally& tally : action.days) {
        const int day = tally.day;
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
        // Days without counts were skipped above, so a gap in the day numbers ends the run.
        if (run.days > 0 && day == run.last + 1) {
            ++run.days;
            run.last = day;
        } else {
            run = {1, day, day};
        }
        // With >=, a later run of equal length replaces the earlier one.
        if (run.days >= s.best.days) {
            s.best = run;
        }
        // Holds only while the loop is at yesterday or today. With today 100 and counts on days 98
        // and 99, the current streak is 2 days; if the last count was on day 98, it stays empty.
        if (day <= today && run.last >= today - 1) {
            s.current = run;
        }
    }
    return s;
}

namespace {

std::uint32_t hashOf(std::string_view name) {
    // FNV-1a: names are short, and this needs no seed.
    std::uint32_t h = 2166136261u;
    for (const char c : name) {
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return h;
}

}  // namespace

std::uint32_t ReportTally::NameIndex::find(std::string_view name,
                                           const std::deque<ActionTally>& actions) const {
    if (m_slots.empty()) {
        return None;
    }
    const std::uint32_t h = hashOf(name);
    const std::size_t mask = m_slots.size() - 1;
    // Linear probing that wraps round at the end. It stops because the table always has empty
    // slots, and since no name is ever removed, an empty slot proves the name absent.
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        if (slot.index == None) {
            return None;
        }
        // The stored hash spares most string comparisons; the bytes still decide, as different
        // names can share a hash.
        if (slot.hash == h && actions[slot.index].nameBytes == name) {
            return slot.index;
        }
    }
}

// Doesn't look for duplicates, so callers must try find() first.
void ReportTally::NameIndex::add(std::string_view name, std::uint32_t index,
                                 const std::deque<ActionTally>& actions) {
    // Kept at most half full, so that a probe ends soon.
    if ((m_used + 1) * 2 > m_slots.size()) {
        std::vector<Slot> old = std::move(m_slots);
        // The size starts at 64 and doubles, staying a power of two as the mask requires. The 33rd
        // name makes (32 + 1) * 2 = 66 exceed 64, and the table grows to 128.
        m_slots.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
        m_used = 0;
        for (const Slot& slot : old) {
            if (slot.index != None) {
                // The new table is at least twice the old, so these nested calls never grow it
                // again.
                add(actions[slot.index].nameBytes, slot.index, actions);
            }
        }
    }
    const std::uint32_t h = hashOf(name);
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = h & mask;
    while (m_slots[i].index != None) {
        i = (i + 1) & mask;
    }
    m_slots[i] = {h, index};
    ++m_used;
}

ReportTally::ReportTally(const std::vector<KnownAction>& slots, int dayStartHour)
    : m_dayStartHour(ValidDayStartHour(dayStartHour)) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
        // Free slots and repeated names are passed over, so an index can differ from its slot:
        // "A", "", "B" give indices 0 and 1 with slots 0 and 2. m_known stays parallel to the
        // first entries of m_actions.
        if (slots[i].name.empty() || m_index.find(slots[i].name, m_actions) != NameIndex::None) {
            continue;
        }
        m_known.push_back(slots[i]);
        ActionTally& action = m_actions.emplace_back();
        action.nameBytes = keepName(slots[i].name);
        action.slot = static_cast<int>(i);
        m_index.add(action.nameBytes, static_cast<std::uint32_t>(m_actions.size() - 1), m_actions);
    }
}

std::size_t ReportTally::actionIndex(std::string_view nameBytes) {
    if (const std::uint32_t found = m_index.find(nameBytes, m_actions); found != NameIndex::None) {
        return found;
    }
    ActionTally& action = m_actions.emplace_back();
    // The caller's bytes may not outlive the call, so the action must view the kept copy.
    action.nameBytes = keepName(nameBytes);
    m_index.add(action.nameBytes, static_cast<std::uint32_t>(m_actions.size() - 1), m_actions);
    return m_actions.size() - 1;
}

std::string_view ReportTally::keepName(std::string_view name) {
    constexpr std::size_t BlockSize = 64 * 1024;
    if (name.size() > BlockSize / 4) {
        // A long one gets a block of its own, so that no block is left mostly empty.
        m_nameBlocks.push_back(std::make_unique<char[]>(name.size()));
        std::copy(name.begin(), name.end(), m_nameBlocks.back().get());
        return {m_nameBlocks.back().get(), name.size()};
    }
    // A short name that doesn't fit starts a new block. Growing m_nameBlocks moves only the owning
    // pointers, so views already handed out stay valid.
    if (m_fillBlock == nullptr || m_blockUsed + name.size() > BlockSize) {
        m_nameBlocks.push_back(std::make_unique<char[]>(BlockSize));
        m_fillBlock = m_nameBlocks.back().get();
        m_blockUsed = 0;
    }
    char* at = m_fillBlock + m_blockUsed;
    std::copy(name.begin(), name.end(), at);
    m_blockUsed += name.size();
    return {at, name.size()};
}

// Unused entries hold None, which matches no real index. An action has at most one entry, since
// add() reuses the one it finds.
ReportTally::PendingCount* ReportTally::pendingOf(std::uint32_t action) {
    for (PendingCount& pending : m_pending) {
        if (pending.action == action) {
            return &pending;
        }
    }
    return nullptr;
}

void ReportTally::add(const LogLine& line) {
    ++m_lines;
    // The zero-padded date sorts as text in calendar order. This is the written date, not shifted
    // by the day's start hour.
    const std::string_view date = line.dateText.substr(0, 10);
    if (m_firstDate.empty() || date < m_firstDate) {
        m_firstDate = date;
    }
    if (m_lastDate.empty() || date > m_lastDate) {
        m_lastDate = date;
    }
    if (line.kind == LineKind::Restore) {
        // It names a backup, no action; the counts it put back are the file's business.
        return;
    }
    const auto index = static_cast<std::uint32_t>(actionIndex(line.name));
    ActionTally& action = m_actions[index];
    const int day = dayNumberAt(line.year, line.month, line.day, line.hour, m_dayStartHour);
    const StampText stamp = stampOf(line.dateText);
    // Whatever line comes next for this action, it answers its last count or ends it.
    PendingCount* pending = pendingOf(index);
    // Copied before the entry is cleared, because the Reset case below still needs it.
    const PendingCount last = pending != nullptr ? *pending : PendingCount{};
    if (pending != nullptr) {
        *pending = PendingCount{};
    }
    switch (line.kind) {
        case LineKind::Count: {
            DayTally& tally = action.dayTally(day);
            tally.counts += 1;
            // Widened to 64 bits before subtracting, so the difference can't overflow.
            tally.points += std::int64_t{line.newPoints} - line.oldPoints;
            const auto cell = static_cast<std::uint8_t>(weekdayOf(day) * 24 + line.hour);
            HourCell* found = std::lower_bound(
                action.hourCells.begin(), action.hourCells.end(), cell,
                [](const HourCell& entry, std::uint8_t c) { return entry.cell < c; });
            if (found != action.hourCells.end() && found->cell == cell) {
                found->counts += 1;
            } else {
                action.hourCells.insert(found, HourCell{cell, 1});
            }
            if (stamp > action.lastCount) {
                action.lastCount = stamp;
            }
            action.goals += line.goal ? 1 : 0;
            // An action that already had an entry gets it back; otherwise the ring's next place is
            // overwritten and the position moves on.
            PendingCount& next = pending != nullptr ? *pending : m_pending[m_pendingNext];
            if (pending == nullptr) {
                m_pendingNext = (m_pendingNext + 1) % m_pending.size();
            }
            next = {index, stamp, line.oldPoints, line.goal};
            break;
        }
        case LineKind::Undo: {
            // An undo takes back the action's latest standing count, so a count undone
            // the same day (or later) is not counted at all.
            for (DayTally* it = action.days.end(); it != action.days.begin();) {
                --it;
                // Days already undone to zero are stepped over: with 2 counts on day 10 and 0 on
                // day 11, the undo lands on day 10. With no counts left, nothing changes.
                if (it->counts > 0) {
                    it->counts -= 1;
                    // An undo from 15 back to 10 takes 5 points off, and the day's points never
                    // drop below zero.
                    it->points = std::max<std::int64_t>(
                        0, it->points - (std::int64_t{line.oldPoints} - line.newPoints));
                    break;
                }
            }
            break;
        }
        case LineKind::Reset:
            // Answering the goal question with Yes writes the reset with the count's own
            // stamp and old points; that is the only trace of a goal whose message is
            // empty.
            if (last.action == index && !last.goal && stamp == last.stamp &&
                line.oldPoints == last.oldPoints) {
                action.goals += 1;
            }
            break;
        case LineKind::Registration:
        case LineKind::Deletion:
        case LineKind::Restore:
            break;
    }
}
