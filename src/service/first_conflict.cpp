#include "service/first_conflict.h"

#include <map>
#include <vector>

#include "base/ascii_text.h"
#include "base/cp932.h"
#include "model/log_line.h"
#include "os/ini_file.h"
#include "service/ini_keys.h"

namespace {

// The stand-ins' names: they never reach a file.
const std::string kCurrentSide = "0000000000000001";
const std::string kCopySide = "0000000000000002";

// One version: its INI, its registered actions and its lines since the two parted.
struct Side {
    IniBatch ini;
    std::vector<KnownAction> known;  // CP932, for the line parser
    std::vector<std::string> names;  // UTF-8, the sections
    std::vector<std::string> lines;
    JournalContents events;
    std::int64_t clicks = 0;
    std::int64_t points = 0;

    Side(std::string_view bytes, const std::string& settingsSection) : ini("", bytes) {
        for (int slot = 0; slot < SlotCount; ++slot) {
            const std::string name =
                ini.ReadString(settingsSection, std::string(ActionNameKey(slot)), "");
            const std::optional<std::string> bytesOfName = cp932::encode(name);
            if (name.empty() || !bytesOfName) {
                continue;
            }
            const std::optional<std::string> goal =
                cp932::encode(ini.ReadString(name, std::string(ini_key::GoalMessage), ""));
            known.push_back({*bytesOfName, goal.value_or("")});
            names.push_back(name);
        }
    }

    // The section of a line's name (CP932), or nothing when it names no action here.
    std::optional<std::string> sectionOf(std::string_view name) const {
        for (std::size_t i = 0; i < known.size(); ++i) {
            if (SameIgnoringAsciiCase(known[i].name, name)) {
                return names[i];
            }
        }
        return std::nullopt;
    }
    std::int32_t pointsOf(const std::string& section) {
        return ini.ReadInteger(section, std::string(ini_key::NowPoint), 0);
    }
};

std::string journalTimeOf(std::string_view date) {
    std::string time(date);
    time[4] = '-';
    time[7] = '-';
    time[10] = 'T';
    return time + "+00:00";
}

// The side's lines as events, each action's stamp carried on from `stamps` (the last
// count's, as the common lines leave it). False when a line does not read as one of its
// changes.
bool readEvents(Side& side, std::map<std::string, std::string> stamps) {
    for (const std::string& text : side.lines) {
        const std::optional<LogLine> line = parseLogLine(text, side.known);
        if (!line) {
            return false;
        }
        const std::optional<std::string> section = side.sectionOf(line->name);
        if (!section) {
            return false;
        }
        JournalEvent event;
        event.section = *section;
        // So the log's merge keeps a line both sides wrote alike once for each.
        event.line = cp932::decode(text);
        event.time = journalTimeOf(line->dateText);
        event.pointsBefore = line->oldPoints;
        event.nowPoint = std::int64_t{line->newPoints} - line->oldPoints;
        std::string& stamp = stamps[FoldAsciiCase(*section)];
        event.stampBefore = stamp;
        switch (line->kind) {
            case LineKind::Count:
                event.kind = JournalEventKind::Count;
                event.allClickCounter = 1;
                event.allPointCounter = event.nowPoint;
                stamp = std::string(line->dateText);
                break;
            case LineKind::Undo:
                // The lifetime points go down by a whole count, the action's never below 0.
                event.kind = JournalEventKind::Undo;
                event.allClickCounter = -1;
                event.allPointCounter =
                    -std::int64_t{side.ini.ReadInteger(*section, std::string(ini_key::Point), 1)};
                stamp.clear();
                break;
            case LineKind::Reset:
                event.kind = JournalEventKind::Reset;
                stamp.clear();
                break;
            case LineKind::Registration:
                // A registration that moved the points is no change the replay can make.
                if (line->oldPoints != line->newPoints) {
                    return false;
                }
                continue;
            case LineKind::Deletion:
            case LineKind::Restore:
                // A restore set values that no line tells.
                return false;
        }
        event.stampAfter = stamp;
        event.seq = side.events.events.size() + 1;
        side.clicks += event.allClickCounter;
        side.points += event.allPointCounter;
        side.events.events.push_back(std::move(event));
    }
    side.events.highestSeq = side.events.events.size();
    return true;
}

// The points an action stands at after its own events, from `start`.
std::int32_t replayed(const JournalContents& events, const std::string& section,
                      std::int32_t start) {
    std::string stamp;
    for (const JournalEvent& event : events.events) {
        if (SameIgnoringAsciiCase(event.section, section)) {
            ReplayEvent(start, stamp, event);
        }
    }
    return start;
}

std::optional<std::int32_t> firstPointsBefore(const JournalContents& events,
                                              const std::string& section) {
    for (const JournalEvent& event : events.events) {
        if (SameIgnoringAsciiCase(event.section, section)) {
            return event.pointsBefore;
        }
    }
    return std::nullopt;
}

// Whether each action's points in both versions come from the same points before.
bool pointsExplained(Side& current, Side& copy) {
    std::vector<std::string> sections = current.names;
    sections.insert(sections.end(), copy.names.begin(), copy.names.end());
    for (const std::string& section : sections) {
        const std::optional<std::int32_t> fromCurrent = firstPointsBefore(current.events, section);
        const std::optional<std::int32_t> fromCopy = firstPointsBefore(copy.events, section);
        if (fromCurrent && fromCopy && *fromCurrent != *fromCopy) {
            return false;
        }
        const std::int32_t start = fromCurrent ? *fromCurrent
                                   : fromCopy  ? *fromCopy
                                               : current.pointsOf(section);
        if (replayed(current.events, section, start) != current.pointsOf(section) ||
            replayed(copy.events, section, start) != copy.pointsOf(section)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<EventsApart> ReadLogsApart(const ReadSome& currentLog, const ReadSome& copyLog,
                                         std::string_view currentIni, std::string_view copyIni,
                                         const std::string& settingsSection) {
    Side current(currentIni, settingsSection);
    Side copy(copyIni, settingsSection);

    // The lines both hold from the start, and what the last of them left each action's
    // last count at.
    LogLineReader currentLines(currentLog);
    LogLineReader copyLines(copyLog);
    std::map<std::string, std::string> stamps;
    std::string a, b, end, lastCommon;
    bool moreA = currentLines.next(a, end);
    bool moreB = copyLines.next(b, end);
    while (moreA && moreB && a == b) {
        lastCommon = a;
        if (const std::optional<LogLine> line = parseLogLine(a, current.known)) {
            if (const std::optional<std::string> section = current.sectionOf(line->name)) {
                std::string& stamp = stamps[FoldAsciiCase(*section)];
                if (line->kind == LineKind::Count) {
                    stamp = std::string(line->dateText);
                } else if (line->kind != LineKind::Registration) {
                    stamp.clear();
                }
            }
        }
        moreA = currentLines.next(a, end);
        moreB = copyLines.next(b, end);
    }
    for (auto [reader, side, more, text] : {std::tuple{&currentLines, &current, moreA, &a},
                                            std::tuple{&copyLines, &copy, moreB, &b}}) {
        while (more) {
            if (side->lines.size() == kMaxLinesApart) {
                return std::nullopt;
            }
            if (!text->empty()) {
                side->lines.push_back(*text);
            }
            more = reader->next(*text, end);
        }
    }
    if (current.lines.empty() && copy.lines.empty()) {
        // The logs say nothing of what differs.
        return std::nullopt;
    }
    // Two machines that counted alike in the same second wrote the very same line: the
    // last line both hold may be two changes, not one they shared. Whether it was, no
    // line tells.
    const auto sameSecond = [&lastCommon](const std::vector<std::string>& lines) {
        return !lines.empty() && lastCommon.size() >= 19 && lines.front().size() >= 19 &&
               lines.front().compare(0, 19, lastCommon, 0, 19) == 0;
    };
    if (sameSecond(current.lines) || sameSecond(copy.lines)) {
        return std::nullopt;
    }
    if (!readEvents(current, stamps) || !readEvents(copy, stamps)) {
        return std::nullopt;
    }
    // An action no common line tells of: its last count before the two parted is the
    // one a version that did not touch it still holds.
    for (auto [side, other] : {std::pair{&current, &copy}, std::pair{&copy, &current}}) {
        for (JournalEvent& event : side->events.events) {
            const std::string key = FoldAsciiCase(event.section);
            if (stamps.count(key) == 0 && !firstPointsBefore(other->events, event.section)) {
                event.stampBefore = other->ini.ReadString(
                    event.section, std::string(ini_key::LastPointUpDateTime), "");
                stamps[key] = event.stampBefore;
            }
        }
    }
    if (!pointsExplained(current, copy)) {
        return std::nullopt;
    }
    // Both versions' lifetime counters less their own changes: the same values before.
    const auto counter = [&](Side& side, std::string_view key) {
        return std::int64_t{side.ini.ReadInteger(settingsSection, std::string(key), 0)};
    };
    if (counter(current, ini_key::AllClickCounter) - current.clicks !=
            counter(copy, ini_key::AllClickCounter) - copy.clicks ||
        counter(current, ini_key::AllPointCounter) - current.points !=
            counter(copy, ini_key::AllPointCounter) - copy.points) {
        return std::nullopt;
    }

    EventsApart apart;
    for (auto [side, name, holds] : {std::tuple{&current, &kCurrentSide, &apart.current},
                                     std::tuple{&copy, &kCopySide, &apart.copy}}) {
        if (!side->events.events.empty()) {
            (*holds)[*name] = side->events.lastSeq();
            apart.journals[*name] = std::move(side->events);
        }
    }
    return apart;
}
