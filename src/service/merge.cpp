#include "service/merge.h"

#include <algorithm>
#include <set>

#include "base/date_time.h"
#include "os/ini_file.h"
#include "service/state_file.h"

namespace {

// Keys of an action's section that say what the action is, not how far it came.
constexpr const char* kActionKeys[] = {
    "ResistPlaudexDateTime", "GoalMessage", "Point", "Goal", "Cycle", "CyclePattern", "Equal"};
// Settings keys the user chooses; the run statistics (times of the starts, their number)
// belong to each machine and are no event.
constexpr const char* kChosenSettings[] = {
    "Plaudex00", "Plaudex01", "Plaudex02", "Plaudex03", "Plaudex04",    "Plaudex05",
    "Plaudex06", "Plaudex07", "Plaudex08", "Plaudex09", "NowPointHide", "ClickHistory"};
// Stands for a missing key: no value of a file can be this byte alone.
const std::string kMissing = "\x01";

std::optional<std::string> valueOf(IniBatch& ini, const std::string& section,
                                   const std::string& key) {
    std::string value = ini.ReadString(section, key, kMissing);
    return value == kMissing ? std::nullopt : std::optional<std::string>(std::move(value));
}

bool hasSection(IniBatch& ini, const std::string& section) {
    for (const char* key : {"NowPoint", "Point", "Goal", "LastPointUpDateTime",
                            "ResistPlaudexDateTime", "GoalMessage", "Cycle"}) {
        if (valueOf(ini, section, key)) {
            return true;
        }
    }
    return false;
}

std::int32_t wrapped(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

struct Pending {
    const JournalEvent* event;
    const std::string* machine;
    std::int64_t utc;
};

// The events of every machine that `to` holds and `from` does not, in the order they
// were made (by UTC, then machine and number, the same on every system). False when a
// journal has not yet reached what `to` holds; numbers no journal holds any more go to
// `lost`.
bool collect(const VersionVector& from, const VersionVector& to, const Journals& journals,
             std::vector<Pending>& out, std::vector<LostEvents>* lost) {
    for (const auto& [machine, top] : to) {
        const std::uint64_t held = EventsHeld(from, machine);
        if (top <= held) {
            continue;
        }
        const auto journal = journals.find(machine);
        if (journal == journals.end() || journal->second.lastSeq() < top) {
            return false;
        }
        std::uint64_t expected = held + 1;
        for (const JournalEvent& event : journal->second.events) {
            if (event.seq <= held || event.seq > top) {
                continue;
            }
            if (event.seq > expected && lost != nullptr) {
                lost->push_back({machine, expected, event.seq - 1});
            }
            expected = event.seq + 1;
            out.push_back({&event, &machine, JournalTimeToUtcMSecs(event.time).value_or(0)});
        }
        if (expected <= top && lost != nullptr) {
            lost->push_back({machine, expected, top});
        }
    }
    std::sort(out.begin(), out.end(), [](const Pending& a, const Pending& b) {
        if (a.utc != b.utc) {
            return a.utc < b.utc;
        }
        if (*a.machine != *b.machine) {
            return *a.machine < *b.machine;
        }
        return a.event->seq < b.event->seq;
    });
    return true;
}

MergedAction& entryFor(std::vector<MergedAction>& list, const std::string& section) {
    const auto at = std::find_if(list.begin(), list.end(),
                                 [&](const MergedAction& a) { return a.section == section; });
    if (at != list.end()) {
        return *at;
    }
    list.push_back({section});
    return list.back();
}

void tally(MergedAction& action, const JournalEvent& event) {
    switch (event.kind) {
        case JournalEventKind::Count:
            ++action.counts;
            break;
        case JournalEventKind::Undo:
            ++action.undos;
            break;
        case JournalEventKind::Reset:
            ++action.resets;
            break;
        case JournalEventKind::Set:
        case JournalEventKind::Other:
            ++action.others;
            break;
    }
    action.points += event.nowPoint;
}

// Adds one event's differences to `ini`, key by key.
void applyEvent(IniBatch& ini, const std::string& settingsSection, const JournalEvent& event,
                IniMerge* result) {
    if (event.allClickCounter != 0) {
        const std::int64_t value = ini.ReadInteger(settingsSection, "AllClickCounter", 0);
        WriteIntegerIfChanged(ini, settingsSection, "AllClickCounter",
                              wrapped(value + event.allClickCounter));
    }
    if (event.allPointCounter != 0) {
        const std::int64_t value = ini.ReadInteger(settingsSection, "AllPointCounter", 0);
        WriteIntegerIfChanged(ini, settingsSection, "AllPointCounter",
                              wrapped(value + event.allPointCounter));
    }
    if (result != nullptr) {
        result->allClickCounter += event.allClickCounter;
        result->allPointCounter += event.allPointCounter;
    }
    if (!hasSection(ini, event.section)) {
        // Gone from the current file (deleted by hand): it stays gone rather than come
        // back with nothing but its points.
        if (result != nullptr) {
            tally(entryFor(result->withoutSection, event.section), event);
        }
        return;
    }
    if (event.nowPoint != 0) {
        const std::int64_t value = ini.ReadInteger(event.section, "NowPoint", 0);
        std::int64_t points = value + event.nowPoint;
        if (event.nowPoint < 0) {
            // Two sides that both undid or reset the same points take them away once.
            points = std::max(points, std::min<std::int64_t>(value, 0));
        }
        points = std::clamp<std::int64_t>(points, INT32_MIN, INT32_MAX);
        WriteIntegerIfChanged(ini, event.section, "NowPoint", static_cast<std::int32_t>(points));
    }
    if (event.stampBefore != event.stampAfter) {
        const std::string stamp = ini.ReadString(event.section, "LastPointUpDateTime", "");
        if (!event.stampAfter.empty()) {
            // The later count holds the action's cycle.
            const auto now = StampToMSecs(stamp);
            const auto added = StampToMSecs(event.stampAfter);
            if (added && (!now || *added > *now)) {
                WriteStringIfChanged(ini, event.section, "LastPointUpDateTime", event.stampAfter);
            }
        } else if (stamp == event.stampBefore) {
            // The count this undo or reset took back is the one the file shows.
            WriteStringIfChanged(ini, event.section, "LastPointUpDateTime", "");
        }
    }
    if (result != nullptr) {
        tally(entryFor(result->added, event.section), event);
    }
}

void applyAll(IniBatch& ini, const std::string& settingsSection, const std::vector<Pending>& events,
              IniMerge* result) {
    for (const Pending& pending : events) {
        applyEvent(ini, settingsSection, *pending.event, result);
    }
}

void addDifference(std::vector<MergeDifference>& list, const std::string& section,
                   const std::string& key, std::optional<std::string> current,
                   std::optional<std::string> copy) {
    if (current != copy) {
        list.push_back({section, key, std::move(current), std::move(copy)});
    }
}

// What the copy says otherwise than the merged file, besides the events. A count the
// events do not explain was edited by hand: when the checks show it was the copy alone,
// the copy's value with the current file's own events on top is taken; when they show it
// was the current file, its value stands; else the current file's value stands and the
// copy's is listed.
std::vector<MergeDifference> differencesOf(IniBatch& merged, IniBatch& copy,
                                           std::string_view copyBytes,
                                           const std::string& settingsSection,
                                           const VersionVector& currentHolds,
                                           const VersionVector& copyHolds, const Journals& journals,
                                           std::optional<bool> currentClean,
                                           std::optional<bool> copyClean) {
    std::vector<MergeDifference> list;
    for (const char* key : kChosenSettings) {
        addDifference(list, settingsSection, key, valueOf(merged, settingsSection, key),
                      valueOf(copy, settingsSection, key));
    }
    std::vector<std::string> sections;
    for (int i = 0; i < SlotCount; ++i) {
        const std::string key(ActionNameKey(i));
        for (IniBatch* ini : {&merged, &copy}) {
            const std::string name = ini->ReadString(settingsSection, key, "");
            if (!name.empty() &&
                std::find(sections.begin(), sections.end(), name) == sections.end()) {
                sections.push_back(name);
            }
        }
    }
    // The counts: the copy with the current file's own events added must come to what
    // the merge gave, unless one side holds a hand edit.
    std::vector<Pending> ownEvents;
    const bool countsComparable = collect(copyHolds, currentHolds, journals, ownEvents, nullptr);
    IniBatch copyPlus("", copyBytes);
    if (countsComparable) {
        applyAll(copyPlus, settingsSection, ownEvents, nullptr);
    }
    const auto resolveCount = [&](const std::string& section, const char* key) {
        const std::optional<std::string> mergedValue = valueOf(merged, section, key);
        const std::optional<std::string> copyValue = valueOf(copyPlus, section, key);
        if (!countsComparable || mergedValue == copyValue) {
            return;
        }
        if (currentClean == true && copyClean == false && copyValue) {
            WriteStringIfChanged(merged, section, key, *copyValue);
        } else if (copyClean != true || currentClean == true) {
            list.push_back({section, key, mergedValue, valueOf(copy, section, key)});
        }
    };
    resolveCount(settingsSection, "AllClickCounter");
    resolveCount(settingsSection, "AllPointCounter");
    for (const std::string& section : sections) {
        const bool inMerged = hasSection(merged, section);
        const bool inCopy = hasSection(copy, section);
        if (inMerged != inCopy) {
            list.push_back({section, "", inMerged ? std::optional<std::string>("") : std::nullopt,
                            inCopy ? std::optional<std::string>("") : std::nullopt});
            continue;
        }
        for (const char* key : kActionKeys) {
            addDifference(list, section, key, valueOf(merged, section, key),
                          valueOf(copy, section, key));
        }
        resolveCount(section, "NowPoint");
    }
    return list;
}

}  // namespace

IniMerge MergeIniCopy(std::string_view current, std::string_view copy,
                      const std::string& settingsSection, const Journals& journals) {
    IniMerge result;
    IniBatch merged("", current);
    IniBatch copyIni("", copy);
    const VersionVector currentHolds = ReadVersionVector(merged, settingsSection);
    const VersionVector copyHolds = ReadVersionVector(copyIni, settingsSection);
    const std::optional<bool> currentClean = CountsAsWritten(merged, settingsSection);
    const std::optional<bool> copyClean = CountsAsWritten(copyIni, settingsSection);

    std::vector<Pending> events;
    if (!collect(currentHolds, copyHolds, journals, events, &result.lost)) {
        result.outcome = IniMerge::Outcome::WaitForJournal;
        result.bytes = std::string(current);
        result.holds = currentHolds;
        result.lost.clear();
        return result;
    }
    applyAll(merged, settingsSection, events, &result);
    result.holds = currentHolds;
    RaiseVersionVector(result.holds, copyHolds);
    result.differences = differencesOf(merged, copyIni, copy, settingsSection, result.holds,
                                       copyHolds, journals, currentClean, copyClean);
    if (result.holds != currentHolds || merged.Modified()) {
        WriteVersionVector(merged, settingsSection, result.holds);
    }
    result.changed = merged.Modified();
    result.bytes = result.changed ? merged.Bytes() : std::string(current);
    return result;
}

IniMerge CatchUpOwnJournal(std::string_view current, const std::string& settingsSection,
                           const std::string& machine, const Journals& journals) {
    IniMerge result;
    IniBatch merged("", current);
    const VersionVector currentHolds = ReadVersionVector(merged, settingsSection);
    result.holds = currentHolds;
    result.bytes = std::string(current);
    const auto journal = journals.find(machine);
    if (journal == journals.end() ||
        journal->second.lastSeq() <= EventsHeld(currentHolds, machine)) {
        return result;
    }
    const VersionVector own{{machine, journal->second.lastSeq()}};
    std::vector<Pending> events;
    collect(currentHolds, own, journals, events, &result.lost);
    applyAll(merged, settingsSection, events, &result);
    RaiseVersionVector(result.holds, own);
    WriteVersionVector(merged, settingsSection, result.holds);
    result.changed = merged.Modified();
    result.bytes = result.changed ? merged.Bytes() : std::string(current);
    return result;
}

namespace {

struct LogLine {
    std::string_view text;  // without its line end
    std::string_view end;   // "\r\n", "\n", or nothing for a last line without one
    std::string_view time;  // the first 19 characters, or the time of the line before
};

bool looksLikeTime(std::string_view text) {
    if (text.size() < 19) {
        return false;
    }
    static constexpr std::string_view shape = "dddd/dd/dd dd:dd:dd";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

std::vector<LogLine> logLines(std::string_view bytes) {
    std::vector<LogLine> lines;
    std::string_view time;
    while (!bytes.empty()) {
        const std::size_t newline = bytes.find('\n');
        std::string_view line = bytes.substr(0, newline);
        std::string_view end;
        if (newline == std::string_view::npos) {
            bytes = {};
        } else {
            const bool crlf = !line.empty() && line.back() == '\r';
            if (crlf) {
                line.remove_suffix(1);
            }
            end = crlf ? "\r\n" : "\n";
            bytes.remove_prefix(newline + 1);
        }
        if (looksLikeTime(line)) {
            time = line.substr(0, 19);
        }
        lines.push_back({line, end, time});
    }
    return lines;
}

}  // namespace

std::string MergeLogCopy(std::string_view current, std::string_view copy) {
    const std::vector<LogLine> a = logLines(current);
    const std::vector<LogLine> b = logLines(copy);
    std::vector<const LogLine*> out;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
        if (i < a.size() && j < b.size() && a[i].text == b[j].text) {
            out.push_back(&a[i]);
            ++i;
            ++j;
            continue;
        }
        // The lines of the earliest second on either side: all of the current file's,
        // then those of the copy's that the current file does not hold as often.
        const std::string_view time = i == a.size()   ? b[j].time
                                      : j == b.size() ? a[i].time
                                                      : std::min(a[i].time, b[j].time);
        std::multiset<std::string_view> unmatched;
        for (; i < a.size() && a[i].time == time; ++i) {
            out.push_back(&a[i]);
            unmatched.insert(a[i].text);
        }
        for (; j < b.size() && b[j].time == time; ++j) {
            const auto match = unmatched.find(b[j].text);
            if (match != unmatched.end()) {
                unmatched.erase(match);
            } else {
                out.push_back(&b[j]);
            }
        }
    }
    std::string merged;
    for (std::size_t k = 0; k < out.size(); ++k) {
        merged += out[k]->text;
        // A last line without its end gets one once another follows it.
        merged +=
            out[k]->end.empty() && k + 1 < out.size() ? std::string_view("\r\n") : out[k]->end;
    }
    return merged;
}
