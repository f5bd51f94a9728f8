#include "service/merge.h"

#include <algorithm>
#include <climits>

#include "base/ascii_text.h"
#include "base/cp932.h"
#include "base/date_time.h"
#include "base/number_text.h"
#include "base/text_hash.h"
#include "model/history_line.h"
#include "os/ini_file.h"
#include "service/ini_keys.h"
#include "service/state_file.h"

namespace {

// Stands for a missing key: no value of a file can be this byte alone.
const std::string kMissing = "\x01";

std::optional<std::string> valueOf(IniBatch& ini, const std::string& section,
                                   std::string_view key) {
    std::string value = ini.ReadString(section, std::string(key), kMissing);
    return value == kMissing ? std::nullopt : std::optional<std::string>(std::move(value));
}

// Whether `section` is an action's section of `ini`: it holds one of an action's keys.
bool hasSection(IniBatch& ini, const std::string& section) {
    for (const ActionKey& key : ActionKeys()) {
        if (!key.optional && valueOf(ini, section, key.name)) {
            return true;
        }
    }
    return false;
}

std::int32_t wrapped(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::int32_t pointsOf(IniBatch& ini, const std::string& section) {
    return ini.ReadInteger(section, std::string(ini_key::NowPoint), 0);
}

std::string stampOf(IniBatch& ini, const std::string& section) {
    return ini.ReadString(section, std::string(ini_key::LastPointUpDateTime), "");
}

// One event in the order of the replay.
struct Placed {
    const JournalEvent* event;
    const std::string* machine;
    std::int64_t utc;
};

bool placedBefore(const Placed& a, const Placed& b) {
    if (a.utc != b.utc) {
        return a.utc < b.utc;
    }
    if (*a.machine != *b.machine) {
        return *a.machine < *b.machine;
    }
    return a.event->seq < b.event->seq;
}

// Whether a version of the file holds an event: by the number its vector holds of the
// event's machine, or, for a hand edit, because the edit was seen in that very version.
struct Holder {
    VersionVector holds;
    std::string tag;
    bool has(const Placed& placed) const {
        if (placed.event->seq <= EventsHeld(holds, *placed.machine)) {
            return true;
        }
        return !tag.empty() && placed.event->seen == tag;
    }
};

// Every event the vectors of `holders` cover that a journal has, in the order of the
// replay; what they cover and no journal has; whether a journal has yet to arrive.
struct Selection {
    std::vector<Placed> events;
    std::vector<LostEvents> missing;
    bool waiting = false;
    // Events before this instant cannot be replayed: a journal that was trimmed has lost
    // its own from before it.
    std::int64_t windowStart = INT64_MIN;
    // A number the vectors cover is in no journal.
    bool gaps = false;
};

Selection select(const VersionVector& covered, const Journals& journals) {
    Selection out;
    for (const auto& [machine, top] : covered) {
        const auto journal = journals.find(machine);
        if (journal == journals.end()) {
            out.waiting = true;
            continue;
        }
        const JournalContents& contents = journal->second;
        // A journal that reads whole but stops short has not arrived yet; one with lines
        // that no longer read may never hold the rest.
        if (contents.highestSeq < top && contents.badLines.empty()) {
            out.waiting = true;
        }
        std::uint64_t expected = 1;
        for (const JournalEvent& event : contents.events) {
            if (event.seq > top) {
                break;
            }
            if (event.seq > expected) {
                out.missing.push_back({machine, expected, event.seq - 1});
            }
            expected = event.seq + 1;
            out.events.push_back(
                {&event, &machine, JournalTimeToUtcMSecs(event.time).value_or(INT64_MIN)});
        }
        if (expected <= top) {
            out.missing.push_back({machine, expected, top});
        }
        if (contents.firstSeq() > 1) {
            out.windowStart = std::max(
                out.windowStart, JournalTimeToUtcMSecs(contents.events.front().time).value_or(0));
        }
    }
    // What a trimmed journal lost from before its first event is the history every
    // version holds; a gap later on is not.
    for (const LostEvents& lost : out.missing) {
        const JournalContents& contents = journals.at(lost.machine);
        if (lost.last >= contents.firstSeq()) {
            out.gaps = true;
        }
    }
    std::sort(out.events.begin(), out.events.end(), placedBefore);
    return out;
}

bool isSettings(const JournalEvent& event, const std::string& settingsSection) {
    return SameIgnoringAsciiCase(event.section, settingsSection);
}

// An action as the replay carries it.
struct ActionState {
    std::int32_t points = 0;
    std::string stamp;
    bool operator==(const ActionState&) const = default;
};

void replayEvent(ActionState& state, const JournalEvent& event) {
    switch (event.kind) {
        case JournalEventKind::Count:
            state.points = wrapped(std::int64_t{state.points} + event.nowPoint);
            break;
        case JournalEventKind::Undo: {
            // The whole points of one count, as the lifetime points went down by them.
            const std::int64_t amount =
                event.allPointCounter != 0 ? -event.allPointCounter : -event.nowPoint;
            state.points = amount <= state.points ? wrapped(state.points - amount) : 0;
            break;
        }
        case JournalEventKind::Reset:
            state.points = 0;
            break;
        case JournalEventKind::Set:
        case JournalEventKind::Edit:
        case JournalEventKind::Other:
            state.points = wrapped(std::int64_t{state.points} + event.nowPoint);
            break;
    }
    if (event.stampBefore != event.stampAfter) {
        state.stamp = event.stampAfter;
    }
}

// The events of one action, in replay order, from the window's start on.
struct ActionEvents {
    std::string section;
    std::vector<const Placed*> events;
};

// Every event of `selection` by action (names folded as the INI folds them), in the order
// their actions first appear.
std::vector<ActionEvents> byAction(const Selection& selection, const std::string& settingsSection) {
    std::vector<ActionEvents> actions;
    for (const Placed& placed : selection.events) {
        const JournalEvent& event = *placed.event;
        if (isSettings(event, settingsSection)) {
            continue;
        }
        auto at = std::find_if(actions.begin(), actions.end(), [&](const ActionEvents& a) {
            return SameIgnoringAsciiCase(a.section, event.section);
        });
        if (at == actions.end()) {
            actions.push_back({event.section, {}});
            at = actions.end() - 1;
        }
        at->events.push_back(&placed);
    }
    return actions;
}

// Where an action's replay starts: the points and stamp before the first of its events
// in the window, as the machine that made it held them; nothing when that line does not
// say (an earlier version's) or no event of the action is in the window.
std::optional<ActionState> startOf(const ActionEvents& action, std::int64_t windowStart) {
    for (const Placed* placed : action.events) {
        if (placed->utc < windowStart) {
            continue;
        }
        if (!placed->event->pointsBefore) {
            return std::nullopt;
        }
        return ActionState{*placed->event->pointsBefore, placed->event->stampBefore};
    }
    return std::nullopt;
}

// The action's state after the events `holder` holds (all, without one), from `start`. A
// hand edit that one version showed to several machines counts once, the earliest.
ActionState replayFor(const ActionEvents& action, ActionState start, std::int64_t windowStart,
                      const Holder* holder) {
    std::vector<std::string_view> edits;
    for (const Placed* placed : action.events) {
        const JournalEvent& event = *placed->event;
        if (placed->utc < windowStart || (holder != nullptr && !holder->has(*placed))) {
            continue;
        }
        if (!event.seen.empty()) {
            if (std::find(edits.begin(), edits.end(), event.seen) != edits.end()) {
                continue;
            }
            edits.push_back(event.seen);
        }
        replayEvent(start, event);
    }
    return start;
}

MergedAction& entryFor(std::vector<MergedAction>& list, const std::string& section) {
    const auto at = std::find_if(list.begin(), list.end(), [&](const MergedAction& a) {
        return SameIgnoringAsciiCase(a.section, section);
    });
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
        case JournalEventKind::Edit:
        case JournalEventKind::Other:
            ++action.others;
            break;
    }
    action.points += event.nowPoint;
}

// Adds one event to `ini` as a difference, key by key: for a version the journals cannot
// replay.
void addAsDifference(IniBatch& ini, const JournalEvent& event) {
    if (event.nowPoint != 0) {
        const std::int64_t value = pointsOf(ini, event.section);
        std::int64_t points = value + event.nowPoint;
        if (event.nowPoint < 0) {
            // Two sides that both undid or reset the same points take them away once.
            points = std::max(points, std::min<std::int64_t>(value, 0));
        }
        points = std::clamp<std::int64_t>(points, INT32_MIN, INT32_MAX);
        WriteIntegerIfChanged(ini, event.section, std::string(ini_key::NowPoint),
                              static_cast<std::int32_t>(points));
    }
    if (event.stampBefore != event.stampAfter) {
        const std::string stamp = stampOf(ini, event.section);
        const std::string key(ini_key::LastPointUpDateTime);
        if (!event.stampAfter.empty()) {
            // The later count holds the action's cycle.
            const auto now = StampToMSecs(stamp);
            const auto added = StampToMSecs(event.stampAfter);
            if (added && (!now || *added > *now)) {
                WriteStringIfChanged(ini, event.section, key, event.stampAfter);
            }
        } else if (stamp == event.stampBefore) {
            // The count this undo or reset took back is the one the file shows.
            WriteStringIfChanged(ini, event.section, key, "");
        }
    }
}

void addDifference(std::vector<MergeDifference>& list, const std::string& section,
                   const std::string& key, std::optional<std::string> current,
                   std::optional<std::string> copy) {
    if (current != copy) {
        list.push_back({section, key, std::move(current), std::move(copy)});
    }
}

// What the person chose otherwise in the copy: settings and actions' settings, and
// sections one side has and the other not.
std::vector<MergeDifference> choicesOf(IniBatch& merged, IniBatch& copy,
                                       const std::string& settingsSection) {
    std::vector<MergeDifference> list;
    for (const SettingsKey& key : SettingsKeys()) {
        if (key.role == KeyRole::Choice) {
            addDifference(list, settingsSection, std::string(key.name),
                          valueOf(merged, settingsSection, key.name),
                          valueOf(copy, settingsSection, key.name));
        }
    }
    std::vector<std::string> sections;
    for (int i = 0; i < SlotCount; ++i) {
        const std::string key(ActionNameKey(i));
        for (IniBatch* ini : {&merged, &copy}) {
            const std::string name = ini->ReadString(settingsSection, key, "");
            const bool known = std::any_of(sections.begin(), sections.end(), [&](const auto& s) {
                return SameIgnoringAsciiCase(s, name);
            });
            if (!name.empty() && !known) {
                sections.push_back(name);
            }
        }
    }
    for (const std::string& section : sections) {
        const bool inMerged = hasSection(merged, section);
        const bool inCopy = hasSection(copy, section);
        if (inMerged != inCopy) {
            list.push_back({section, "", inMerged ? std::optional<std::string>("") : std::nullopt,
                            inCopy ? std::optional<std::string>("") : std::nullopt});
            continue;
        }
        for (const ActionKey& key : ActionKeys()) {
            if (key.role == KeyRole::Choice) {
                addDifference(list, section, std::string(key.name),
                              valueOf(merged, section, key.name), valueOf(copy, section, key.name));
            }
        }
    }
    return list;
}

// A hand edit of one action, found by replaying the events its version holds.
JournalEvent editEvent(const std::string& section, const ActionState& replayed,
                       const ActionState& inFile, const std::string& tag) {
    JournalEvent event;
    event.kind = JournalEventKind::Edit;
    event.section = section;
    event.nowPoint = std::int64_t{inFile.points} - replayed.points;
    event.pointsBefore = replayed.points;
    event.stampBefore = replayed.stamp;
    event.stampAfter = inFile.stamp;
    event.seen = tag;
    return event;
}

// A hand edit of the lifetime counters: the file's counters against those our last
// write left, as the key says.
std::optional<JournalEvent> totalsEdit(IniBatch& ini, const std::string& settingsSection,
                                       const std::string& tag) {
    const std::optional<LifetimeTotals> written = TotalsAsWritten(ini, settingsSection);
    const LifetimeTotals now = TotalsOf(ini, settingsSection);
    if (!written || *written == now) {
        return std::nullopt;
    }
    JournalEvent event;
    event.kind = JournalEventKind::Edit;
    event.section = settingsSection;
    event.allClickCounter = std::int64_t{now.clicks} - written->clicks;
    event.allPointCounter = std::int64_t{now.points} - written->points;
    event.seen = tag;
    return event;
}

bool editAlreadyJournaled(const Selection& all, const JournalEvent& edit) {
    return std::any_of(all.events.begin(), all.events.end(), [&](const Placed& placed) {
        return placed.event->seen == edit.seen &&
               SameIgnoringAsciiCase(placed.event->section, edit.section);
    });
}

// The registered actions of `ini`, by section.
std::vector<std::string> registeredSections(IniBatch& ini, const std::string& settingsSection) {
    std::vector<std::string> sections;
    for (int i = 0; i < SlotCount; ++i) {
        const std::string name = ini.ReadString(settingsSection, std::string(ActionNameKey(i)), "");
        if (!name.empty()) {
            sections.push_back(name);
        }
    }
    return sections;
}

// The merge of `current` with what `copy` (when there is one) and this machine's own
// journal hold beyond it. With `apart`, its stand-in machines' events instead, held as it
// says, and no `Merged=` key is written.
IniMerge combine(std::string_view currentBytes, std::optional<std::string_view> copyBytes,
                 const std::string& settingsSection, const Journals& journals,
                 const std::string& machine, const EventsApart* apart = nullptr) {
    IniMerge result;
    IniBatch merged("", currentBytes);
    IniBatch copy("", copyBytes.value_or(std::string_view()));
    const Holder current{
        apart != nullptr ? apart->current : ReadVersionVector(merged, settingsSection),
        CopyTag(currentBytes)};
    const Holder other{apart != nullptr ? apart->copy
                       : copyBytes      ? ReadVersionVector(copy, settingsSection)
                                        : VersionVector{},
                       copyBytes ? CopyTag(*copyBytes) : std::string()};

    VersionVector covered = current.holds;
    RaiseVersionVector(covered, other.holds);
    if (!machine.empty() && journals.count(machine) != 0) {
        RaiseVersionVector(covered, {{machine, journals.at(machine).lastSeq()}});
    }
    // The copy's own events must all be here; this machine's own journal is always whole.
    Selection selection = select(covered, journals);

    {
        VersionVector otherOnly;
        for (const auto& [m, top] : other.holds) {
            if (top > EventsHeld(current.holds, m)) {
                otherOnly[m] = top;
            }
        }
        if (select(otherOnly, journals).waiting) {
            result.outcome = IniMerge::Outcome::WaitForJournal;
            result.bytes = std::string(currentBytes);
            result.holds = current.holds;
            return result;
        }
    }
    for (const LostEvents& lost : selection.missing) {
        // Only what the current file lacks is lost to it; what it holds is in its counts.
        if (lost.last > EventsHeld(current.holds, lost.machine)) {
            LostEvents gone = lost;
            gone.first = std::max(gone.first, EventsHeld(current.holds, lost.machine) + 1);
            result.lost.push_back(gone);
        }
    }

    // The copy's hand edits, each as an event of this machine; and whether the current
    // file edited the same action since the two parted (then neither edit can be placed
    // and the copy's is listed).
    const std::vector<ActionEvents> actions = byAction(selection, settingsSection);
    const bool copyEdited = copyBytes && CountsAsWritten(copy, settingsSection) == false;
    const auto editedHereSinceParting = [&](const std::string& section) {
        return std::any_of(selection.events.begin(), selection.events.end(), [&](const Placed& p) {
            return p.event->kind == JournalEventKind::Edit &&
                   SameIgnoringAsciiCase(p.event->section, section) && current.has(p) &&
                   !other.has(p);
        });
    };

    // The copy's hand edits, by its own record of the points it last wrote.
    std::vector<std::string> listedEdits;
    bool copyRecorded = false;
    for (int slot = 0; copyBytes && slot < SlotCount; ++slot) {
        const std::optional<std::int32_t> written = PointsAsWritten(copy, settingsSection, slot);
        if (!written) {
            continue;
        }
        copyRecorded = true;
        const std::string section =
            copy.ReadString(settingsSection, std::string(ActionNameKey(slot)), "");
        const ActionState inCopy{pointsOf(copy, section), stampOf(copy, section)};
        const bool taken = std::any_of(
            result.editsToJournal.begin(), result.editsToJournal.end(),
            [&](const JournalEvent& e) { return SameIgnoringAsciiCase(e.section, section); });
        if (inCopy.points == *written || taken || !hasSection(merged, section)) {
            continue;
        }
        if (editedHereSinceParting(section)) {
            listedEdits.push_back(section);
        } else {
            result.editsToJournal.push_back(
                editEvent(section, {*written, inCopy.stamp}, inCopy, other.tag));
        }
    }
    for (const ActionEvents& action : actions) {
        const std::optional<ActionState> start = startOf(action, selection.windowStart);
        const bool anyBeforeWindow = std::any_of(
            action.events.begin(), action.events.end(),
            [&](const Placed* p) { return p->utc < selection.windowStart && !current.has(*p); });
        const bool inCurrent = hasSection(merged, action.section);
        const bool lacking = std::any_of(action.events.begin(), action.events.end(),
                                         [&](const Placed* p) { return !current.has(*p); });
        bool exact = start && !anyBeforeWindow;
        ActionState currentState{pointsOf(merged, action.section), stampOf(merged, action.section)};
        if (exact && inCurrent &&
            replayFor(action, *start, selection.windowStart, &current) != currentState) {
            exact = false;
        }
        if (exact && copyBytes && hasSection(copy, action.section)) {
            const ActionState copyState{pointsOf(copy, action.section),
                                        stampOf(copy, action.section)};
            const ActionState replayed = replayFor(action, *start, selection.windowStart, &other);
            if (replayed != copyState) {
                if (copyRecorded || !copyEdited) {
                    // What the copy's record does not explain, the journals cannot place.
                    exact = false;
                } else if (editedHereSinceParting(action.section)) {
                    listedEdits.push_back(action.section);
                } else {
                    result.editsToJournal.push_back(
                        editEvent(action.section, replayed, copyState, other.tag));
                }
            }
        }
        if (!lacking || !inCurrent) {
            continue;
        }
        if (exact) {
            const ActionState replayed = replayFor(action, *start, selection.windowStart, nullptr);
            WriteIntegerIfChanged(merged, action.section, std::string(ini_key::NowPoint),
                                  replayed.points);
            WriteStringIfChanged(merged, action.section, std::string(ini_key::LastPointUpDateTime),
                                 replayed.stamp);
        } else {
            for (const Placed* placed : action.events) {
                if (!current.has(*placed)) {
                    addAsDifference(merged, *placed->event);
                }
            }
            result.addedAsDifferences.push_back(action.section);
        }
    }
    // An action no event touched: both versions hold it as they parted, unless a hand
    // edited it. The copy's edit is taken in when the current file's counts are as our
    // last write left them; otherwise neither side's can be placed, and the copy's is
    // listed.
    if (copyBytes && !copyRecorded) {
        const bool currentClean = CountsAsWritten(merged, settingsSection) != false;
        for (const std::string& section : registeredSections(copy, settingsSection)) {
            const bool replayed = std::any_of(actions.begin(), actions.end(), [&](const auto& a) {
                return SameIgnoringAsciiCase(a.section, section);
            });
            if (replayed || !hasSection(merged, section) || !hasSection(copy, section)) {
                continue;
            }
            const ActionState inCurrent{pointsOf(merged, section), stampOf(merged, section)};
            const ActionState inCopy{pointsOf(copy, section), stampOf(copy, section)};
            if (inCurrent == inCopy) {
                continue;
            }
            if (copyEdited && currentClean) {
                result.editsToJournal.push_back(editEvent(section, inCurrent, inCopy, other.tag));
            } else {
                listedEdits.push_back(section);
            }
        }
    }
    if (copyBytes) {
        if (std::optional<JournalEvent> edit = totalsEdit(copy, settingsSection, other.tag)) {
            const bool editedHere =
                std::any_of(selection.events.begin(), selection.events.end(), [&](const Placed& p) {
                    return p.event->kind == JournalEventKind::Edit &&
                           isSettings(*p.event, settingsSection) && current.has(p) && !other.has(p);
                });
            if (!editedHere) {
                result.editsToJournal.push_back(std::move(*edit));
            } else {
                listedEdits.push_back(settingsSection);
            }
        }
    }
    // Taken in already when this file holds it, or this machine journaled it (another
    // machine's note of the same edit may not reach the file's vector; ours does, and the
    // two count once).
    std::erase_if(result.editsToJournal,
                  [&](const JournalEvent& edit) { return editAlreadyJournaled(selection, edit); });
    if (!result.editsToJournal.empty()) {
        result.outcome = IniMerge::Outcome::JournalEditsFirst;
        result.bytes = std::string(currentBytes);
        result.holds = current.holds;
        return result;
    }

    // The lifetime counters are sums: every event the current file lacks adds its part.
    std::vector<std::pair<std::string, std::string>> countedEdits;
    bool onlyOwn = true;
    for (const Placed& placed : selection.events) {
        const JournalEvent& event = *placed.event;

        if (current.has(placed)) {
            if (!event.seen.empty()) {
                countedEdits.emplace_back(event.seen, FoldAsciiCase(event.section));
            }
            continue;
        }
        if (!event.seen.empty()) {
            const std::pair<std::string, std::string> edit{event.seen,
                                                           FoldAsciiCase(event.section)};
            if (std::find(countedEdits.begin(), countedEdits.end(), edit) != countedEdits.end()) {
                continue;
            }
            countedEdits.push_back(edit);
        }
        onlyOwn = onlyOwn && *placed.machine == machine;
        result.allClickCounter += event.allClickCounter;
        result.allPointCounter += event.allPointCounter;
        if (isSettings(event, settingsSection)) {
            continue;
        }
        tally(entryFor(hasSection(merged, event.section) ? result.added : result.withoutSection,
                       event.section),
              event);
    }
    const LifetimeTotals totals = TotalsOf(merged, settingsSection);
    if (result.allClickCounter != 0) {
        WriteIntegerIfChanged(merged, settingsSection, std::string(ini_key::AllClickCounter),
                              wrapped(totals.clicks + result.allClickCounter));
    }
    if (result.allPointCounter != 0) {
        WriteIntegerIfChanged(merged, settingsSection, std::string(ini_key::AllPointCounter),
                              wrapped(totals.points + result.allPointCounter));
    }

    if (copyBytes) {
        result.differences = choicesOf(merged, copy, settingsSection);
        for (const std::string& section : listedEdits) {
            const bool isTotals = section == settingsSection;
            const std::string_view key = isTotals ? ini_key::AllClickCounter : ini_key::NowPoint;
            result.differences.push_back({section, std::string(key), valueOf(merged, section, key),
                                          valueOf(copy, section, key)});
            if (isTotals) {
                result.differences.push_back({section, std::string(ini_key::AllPointCounter),
                                              valueOf(merged, section, ini_key::AllPointCounter),
                                              valueOf(copy, section, ini_key::AllPointCounter)});
            }
        }
        result.ownVersion = onlyOwn && result.differences.empty();
    }
    result.holds = covered;
    // Numbers the journals lack stay claimed only by the version that held them.
    if (apart == nullptr && (result.holds != current.holds || merged.Modified())) {
        WriteVersionVector(merged, settingsSection, result.holds);
    }
    if (apart != nullptr) {
        result.holds = {};
    }
    result.changed = merged.Modified();
    result.bytes = result.changed ? merged.Bytes() : std::string(currentBytes);
    return result;
}

}  // namespace

void ReplayEvent(std::int32_t& points, std::string& stamp, const JournalEvent& event) {
    ActionState state{points, stamp};
    replayEvent(state, event);
    points = state.points;
    stamp = std::move(state.stamp);
}

std::string CopyTag(std::string_view bytes) {
    return TextHash(bytes);
}

IniMerge MergeIniCopy(std::string_view current, std::string_view copy,
                      const std::string& settingsSection, const Journals& journals,
                      const std::string& machine) {
    return combine(current, copy, settingsSection, journals, machine);
}

std::optional<IniMerge> MergeIniCopyByEvents(std::string_view current, std::string_view copy,
                                             const std::string& settingsSection,
                                             const EventsApart& apart) {
    IniMerge merge = combine(current, copy, settingsSection, apart.journals, "", &apart);
    const bool countsListed =
        std::any_of(merge.differences.begin(), merge.differences.end(), [](const auto& d) {
            return d.key == ini_key::NowPoint || d.key == ini_key::LastPointUpDateTime ||
                   d.key == ini_key::AllClickCounter || d.key == ini_key::AllPointCounter;
        });
    if (merge.outcome != IniMerge::Outcome::Merged || !merge.lost.empty() ||
        !merge.addedAsDifferences.empty() || !merge.withoutSection.empty() || countsListed) {
        return std::nullopt;
    }
    return merge;
}

IniMerge CatchUpOwnJournal(std::string_view current, const std::string& settingsSection,
                           const std::string& machine, const Journals& journals) {
    return combine(current, std::nullopt, settingsSection, journals, machine);
}

std::vector<JournalEvent> HandEditsOf(std::string_view currentBytes,
                                      const std::string& settingsSection, const Journals& journals,
                                      const std::string& machine) {
    std::vector<JournalEvent> edits;
    IniBatch ini("", currentBytes);
    const Holder current{ReadVersionVector(ini, settingsSection), CopyTag(currentBytes)};
    if (std::optional<JournalEvent> edit = totalsEdit(ini, settingsSection, current.tag)) {
        edits.push_back(std::move(*edit));
    }
    // By the file's own record of the points our last write left: exact, whatever the
    // journals still hold.
    bool recorded = false;
    for (int slot = 0; slot < SlotCount; ++slot) {
        const std::optional<std::int32_t> written = PointsAsWritten(ini, settingsSection, slot);
        if (!written) {
            continue;
        }
        recorded = true;
        const std::string section =
            ini.ReadString(settingsSection, std::string(ActionNameKey(slot)), "");
        const ActionState inFile{pointsOf(ini, section), stampOf(ini, section)};
        const bool twin = std::any_of(edits.begin(), edits.end(), [&](const JournalEvent& e) {
            return SameIgnoringAsciiCase(e.section, section);
        });
        if (inFile.points != *written && !twin) {
            edits.push_back(editEvent(section, {*written, inFile.stamp}, inFile, current.tag));
        }
    }
    // A key an earlier version wrote has only the check: the journals tell what the
    // counts were, where they reach.
    if (!recorded && CountsAsWritten(ini, settingsSection) == false) {
        const Selection selection = select(current.holds, journals);
        const std::vector<ActionEvents> actions = byAction(selection, settingsSection);
        for (const std::string& section : registeredSections(ini, settingsSection)) {
            const auto action = std::find_if(actions.begin(), actions.end(), [&](const auto& a) {
                return SameIgnoringAsciiCase(a.section, section);
            });
            if (action == actions.end() || selection.gaps) {
                continue;
            }
            const std::optional<ActionState> start = startOf(*action, selection.windowStart);
            if (!start) {
                continue;
            }
            const ActionState replayed =
                replayFor(*action, *start, selection.windowStart, &current);
            const ActionState inFile{pointsOf(ini, section), stampOf(ini, section)};
            if (replayed != inFile) {
                edits.push_back(editEvent(action->section, replayed, inFile, current.tag));
            }
        }
    }
    if (edits.empty()) {
        return edits;
    }
    VersionVector known = current.holds;
    if (journals.count(machine) != 0) {
        RaiseVersionVector(known, {{machine, journals.at(machine).lastSeq()}});
    }
    const Selection ours = select(known, journals);
    std::erase_if(edits,
                  [&](const JournalEvent& edit) { return editAlreadyJournaled(ours, edit); });
    return edits;
}

JournaledLines LogLinesOf(const std::vector<JournalEvent>& events) {
    JournaledLines lines;
    for (const JournalEvent& event : events) {
        if (!event.line.empty()) {
            if (std::optional<std::string> whole = cp932::encode(event.line)) {
                lines.whole.push_back(std::move(*whole));
            }
            continue;
        }
        if ((event.kind != JournalEventKind::Count && event.kind != JournalEventKind::Undo) ||
            !event.pointsBefore || event.time.size() < 19) {
            continue;
        }
        const std::optional<std::string> name = cp932::encode(event.section);
        if (!name) {
            continue;
        }
        // A count's line carries its stamp; an undo's, the time it was made.
        std::string date = event.time.substr(0, 19);
        date[4] = '/';
        date[7] = '/';
        date[10] = ' ';
        if (event.kind == JournalEventKind::Count && event.stampAfter.size() == 19) {
            date = event.stampAfter;
        }
        const std::int32_t before = *event.pointsBefore;
        const std::int32_t after = wrapped(std::int64_t{before} + event.nowPoint);
        const int width = HistoryPointWidth();
        lines.starts.push_back(date + " " + ZeroPad(before, width) + " => " +
                               ZeroPad(after, width) + " \x81\x75" + *name + "\x81\x76");
    }
    return lines;
}

std::string MergeLogCopy(std::string_view current, std::string_view copy,
                         const JournaledLines& journaled) {
    const auto over = [](std::string_view bytes) -> OpenLog {
        return [bytes] {
            return [bytes, at = std::size_t{0}](char* buffer, std::size_t count) mutable {
                const std::size_t n = std::min(count, bytes.size() - at);
                std::copy_n(bytes.data() + at, n, buffer);
                at += n;
                return n;
            };
        };
    };
    std::string merged;
    if (!MergeLogVersions(over(current), over(copy), journaled,
                          [&](std::string_view piece) { merged += piece; })) {
        return std::string(current);
    }
    return merged;
}
