#include "service/ini_store.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/ascii_text.h"
#include "base/date_time.h"
#include "base/number_text.h"
#include "os/app_files.h"
#include "os/ini_file.h"
#include "os/sync_files.h"
#include "service/journal.h"
#include "service/merge.h"
#include "service/shared_folder.h"
#include "service/state_file.h"
#include "service/version_vector.h"

namespace {

// A writer that takes no lock of ours may replace the file between our read and our
// rename; each time, we start again on its bytes. More than this many in a row is
// something rewriting the file without pause, and the save fails as any other would.
constexpr int kCommitAttempts = 6;

std::size_t hashOf(std::string_view bytes) {
    return std::hash<std::string_view>{}(bytes);
}

// Of our owed stamp and the file's newer one, the later count's: that count is the last
// one for the action's cycle. A stamp that can be read beats one that cannot.
const std::string& laterStamp(const std::string& owed, const std::string& inFile) {
    const auto owedTime = StampToMSecs(owed);
    const auto fileTime = StampToMSecs(inFile);
    if (!fileTime) {
        return owed;
    }
    return owedTime && *owedTime >= *fileTime ? owed : inFile;
}

// Why the file at `path` could not be read, as `contents` says.
std::string unreadableText(const std::string& path, const FileContents& contents) {
    const std::string why = contents.errorText.empty() ? "" : " (" + contents.errorText + ")";
    return std::system_error(contents.error != 0 ? contents.error : EIO, std::generic_category(),
                             "cannot read " + path + why)
        .what();
}

// The events of the action that turned `before` into `after`: one per action section
// whose points or last count changed, the lifetime counters' change with the first. A
// section the state did not hold before (an action registered anew under a name whose
// section stayed in the file) starts from what `file` holds for it.
std::vector<JournalEvent> eventsOf(const Settings& before, const RewardSlots& slotsBefore,
                                   const Settings& after, const RewardSlots& slotsAfter,
                                   IniBatch& file, bool setsValues) {
    std::vector<JournalEvent> events;
    const std::int64_t clicks = std::int64_t{after.allClickCount} - before.allClickCount;
    const std::int64_t points = std::int64_t{after.allPointCount} - before.allPointCount;
    for (std::size_t n = 0; n < slotsAfter.size(); ++n) {
        const RewardSlot& slot = slotsAfter[n];
        if (!slot.registered()) {
            continue;
        }
        const bool seen = std::any_of(events.begin(), events.end(), [&](const JournalEvent& e) {
            return SameSectionName(e.section, slot.name);
        });
        if (seen) {
            continue;  // a twin of a section already taken
        }
        // The same slot before, renamed or not (a rename by the form moves no points);
        // else the section under its name in another slot.
        const RewardSlot* was = slotsBefore[n].registered() ? &slotsBefore[n] : nullptr;
        for (const RewardSlot& old : slotsBefore) {
            if (was != nullptr) {
                break;
            }
            if (old.registered() && SameSectionName(old.name, slot.name)) {
                was = &old;
                break;
            }
        }
        const std::int32_t pointsBefore =
            was != nullptr ? was->points
                           : file.ReadInteger(slot.name, std::string(ini_key::NowPoint), 0);
        const std::string stampBefore =
            was != nullptr
                ? was->lastCountAt
                : file.ReadString(slot.name, std::string(ini_key::LastPointUpDateTime), "");
        if (slot.points == pointsBefore && slot.lastCountAt == stampBefore) {
            continue;
        }
        JournalEvent event;
        event.section = slot.name;
        event.nowPoint = std::int64_t{slot.points} - pointsBefore;
        event.pointsBefore = pointsBefore;
        event.stampBefore = stampBefore;
        event.stampAfter = slot.lastCountAt;
        event.kind = setsValues                               ? JournalEventKind::Set
                     : clicks > 0                             ? JournalEventKind::Count
                     : clicks < 0                             ? JournalEventKind::Undo
                     : slot.points == 0 && event.nowPoint < 0 ? JournalEventKind::Reset
                     : slot.points == 0 && event.stampAfter.empty() && !event.stampBefore.empty()
                         ? JournalEventKind::Reset
                         : JournalEventKind::Set;
        if (events.empty()) {
            event.allClickCounter = clicks;
            event.allPointCounter = points;
        }
        events.push_back(std::move(event));
    }
    return events;
}

std::int32_t wrapped32(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Lays `event` over the state, as a replay of it would: for the events a failed commit
// could not journal, which the state keeps over every new version of the file.
void layOver(Settings& settings, RewardSlots& slots, const JournalEvent& event) {
    settings.allClickCount =
        wrapped32(std::int64_t{settings.allClickCount} + event.allClickCounter);
    settings.allPointCount =
        wrapped32(std::int64_t{settings.allPointCount} + event.allPointCounter);
    for (RewardSlot& slot : slots) {
        if (slot.registered() && SameSectionName(slot.name, event.section)) {
            ReplayEvent(slot.points, slot.lastCountAt, event);
        }
    }
}

}  // namespace

IniStore::IniStore(Settings& settings, RewardSlots& slots, std::string iniFile,
                   std::string sectionName)
    : m_settings(settings),
      m_slots(slots),
      m_file(std::move(iniFile)),
      m_section(std::move(sectionName)) {}

bool IniStore::Entry::sameKeyAs(const Entry& other) const {
    return SameIgnoringAsciiCase(key, other.key) && SameIgnoringAsciiCase(section, other.section);
}

const IniStore::Entry* IniStore::Entries::find(const Entry& entry, std::size_t at) const {
    if (at < list.size() && list[at].sameKeyAs(entry)) {
        return &list[at];
    }
    for (const Entry& candidate : list) {
        if (candidate.sameKeyAs(entry)) {
            return &candidate;
        }
    }
    return nullptr;
}

IniStore::Entries IniStore::snapshot() const {
    Entries entries;
    entries.list.reserve(SettingsKeys().size() + SlotCount * ActionKeys().size());
    // Where each registered action's keys begin: a second action of the same section
    // (names folded) makes one record, the later one's values, in the first one's place.
    std::vector<std::pair<const std::string*, std::size_t>> sections;
    std::size_t next = 0;
    const auto add = [&](const std::string& section, const auto& key, std::string text,
                         std::int32_t number) {
        Entry entry{section,
                    key.name,
                    key.value,
                    key.role,
                    key.optional,
                    key.counter,
                    std::move(text),
                    number,
                    key.value == KeyValue::Integer ? std::to_string(key.numberDefault) : ""};
        if (next < entries.list.size()) {
            entries.list[next] = std::move(entry);
        } else {
            entries.list.push_back(std::move(entry));
        }
        ++next;
    };
    const auto numberOf = [](const auto& record, const auto& key) -> std::int32_t {
        if (key.number != nullptr) {
            return record.*key.number;
        }
        return key.flag != nullptr ? BoolToInt(record.*key.flag) : 0;
    };
    for (const SettingsKey& key : SettingsKeys()) {
        add(m_section, key, KeyText(m_settings, key), numberOf(m_settings, key));
    }
    for (const RewardSlot& slot : m_slots) {
        if (!slot.registered()) {
            continue;
        }
        const std::string& n = slot.name;
        next = entries.list.size();
        for (const auto& [section, start] : sections) {
            if (SameIgnoringAsciiCase(*section, n)) {
                next = start;
                break;
            }
        }
        if (next == entries.list.size()) {
            sections.emplace_back(&n, next);
        }
        for (const ActionKey& key : ActionKeys()) {
            add(n, key, KeyText(slot, key), numberOf(slot, key));
        }
    }
    return entries;
}

void IniStore::loadFrom(IniBatch& ini) {
    LoadSettingsFrom(m_settings, ini, m_section);
    LoadSlotsFrom(m_slots, m_settings, ini);
}

void IniStore::writeChanges(IniBatch& ini, const Entries& now, const Entries& base,
                            const Entries* additiveFrom, bool skipJournaled) const {
    for (std::size_t i = 0; i < now.list.size(); ++i) {
        const Entry& entry = now.list[i];
        const Entry* was = base.find(entry, i);
        if ((was != nullptr && was->text == entry.text) || (skipJournaled && entry.journaled())) {
            continue;
        }
        // The file's value where it changed since `base` too: both sides then hold a
        // change, and owed ones are merged with it rather than written over it.
        const Entry* fresh =
            additiveFrom != nullptr && was != nullptr ? additiveFrom->find(entry, i) : nullptr;
        if (fresh != nullptr && fresh->text == was->text) {
            fresh = nullptr;
        }
        const std::string key(entry.key);
        if (entry.optional && entry.text == entry.missingText &&
            ini.ReadString(entry.section, key, "\x01") == "\x01") {
            // Missing already reads so: a file without the feature stays as it was.
            continue;
        }
        switch (entry.kind) {
            case KeyValue::Text:
                WriteStringIfChanged(ini, entry.section, key,
                                     fresh != nullptr && entry.role == KeyRole::LastCount
                                         ? laterStamp(entry.text, fresh->text)
                                         : entry.text);
                break;
            case KeyValue::Integer: {
                std::int32_t value = entry.number;
                if (fresh != nullptr && entry.counter) {
                    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(fresh->number) +
                                                      static_cast<std::uint32_t>(entry.number) -
                                                      static_cast<std::uint32_t>(was->number));
                    // An owed undo never takes an action below nothing, as an undo
                    // itself does not.
                    if (entry.role == KeyRole::Points &&
                        std::int64_t{fresh->number} + entry.number - was->number < 0) {
                        value = 0;
                    }
                }
                WriteIntegerIfChanged(ini, entry.section, key, value);
                break;
            }
            case KeyValue::Boolean:
                WriteBoolIfChanged(ini, entry.section, key, entry.number != 0);
                break;
        }
    }
}

bool IniStore::differs(const Entries& now, const Entries& base) {
    for (std::size_t i = 0; i < now.list.size(); ++i) {
        const Entry* was = base.find(now.list[i], i);
        if (was == nullptr || was->text != now.list[i].text) {
            return true;
        }
    }
    return false;
}

void IniStore::remember(const FileIdentity& identity, const std::string& fileBytes,
                        std::string stateBytes) {
    m_identity = identity;
    m_fileHash = hashOf(fileBytes);
    m_stateHash = hashOf(stateBytes);
    m_lastBytes = std::move(stateBytes);
    m_haveBytes = identity.exists || !m_lastBytes.empty();
}

bool IniStore::sync(const FileIdentity& identity, const std::string& fileBytes,
                    const std::string& bytes, bool journal) {
    // Where the clock keeps whole seconds, two writes in one second share a time and
    // maybe a size; then the bytes decide.
    if (identity == m_identity && hashOf(bytes) == m_stateHash &&
        (!identity.coarseTime || hashOf(fileBytes) == m_fileHash)) {
        return false;
    }
    // What an earlier failed commit still owes, laid over the new values below.
    const Entries owed = snapshot();
    const Entries oldBase = m_base;

    IniBatch fresh(m_file, bytes);
    loadFrom(fresh);
    m_base = snapshot();
    remember(identity, fileBytes, bytes);
    if (differs(owed, oldBase)) {
        IniBatch withOwed(m_file, bytes);
        writeChanges(withOwed, owed, oldBase, &m_base, journal);
        loadFrom(withOwed);
    }
    if (journal) {
        for (const JournalEvent& event : m_unjournaled) {
            layOver(m_settings, m_slots, event);
        }
    }
    return true;
}

void IniStore::Load() {
    FileContents contents = ReadWholeFile(m_file);
    m_foundAtLoad = contents.exists;
    m_loadError = contents.readable ? "" : unreadableText(m_file, contents);
    IniBatch ini(m_file, contents.bytes);
    loadFrom(ini);
    m_base = snapshot();
    remember(contents.identity, contents.bytes, contents.bytes);
}

bool IniStore::Refresh() {
    const bool folderNews = m_shared != nullptr && m_shared->folderChanged();
    const FileIdentity now = IdentifyFile(m_file);
    if (!folderNews && now == m_identity && !now.coarseTime) {
        return false;
    }
    if (!now.exists || now.size == 0) {
        // Gone or emptied for a moment (a sync tool re-creating it): the state stays,
        // and the next commit writes the file again.
        return false;
    }
    const FileContents contents = ReadWholeFile(m_file);
    if (!contents.exists || !contents.readable || contents.bytes.empty()) {
        return false;
    }
    if (m_shared != nullptr && m_shared->needsCommit(contents.bytes)) {
        // A merge is a change like any other: committed at once, under the lock.
        Commit();
        return true;
    }
    IniBatch ini(m_file, contents.bytes);
    return sync(contents.identity, contents.bytes, contents.bytes,
                m_shared != nullptr && m_shared->journalKept(ini));
}

std::vector<CopyMerge> IniStore::TakeNews() {
    return m_shared != nullptr ? m_shared->takeNews() : std::vector<CopyMerge>{};
}

std::vector<JournalEvent> IniStore::eventsSince(const Settings& before,
                                                const RewardSlots& slotsBefore,
                                                IniBatch& file) const {
    return eventsOf(before, slotsBefore, m_settings, m_slots, file, m_setsValues);
}

void IniStore::Commit(const std::function<void()>& action) {
    // Only the action of this commit may name its line.
    struct LineOfThisCommit {
        std::string& line;
        bool& setsValues;
        ~LineOfThisCommit() {
            line.clear();
            setsValues = false;
        }
    } lineOfThisCommit{m_historyLine, m_setsValues};
    bool applied = false;
    m_lastCommitJournaled = false;
    m_historyTaken = false;
    m_historyFailure = nullptr;
    const auto apply = [&] {
        applied = true;
        if (action) {
            action();
        }
    };
    try {
        EnsureParentFolder(m_file);
        std::unique_ptr<CommitLock> lock;
        try {
            lock = std::make_unique<CommitLock>(m_file);
        } catch (const std::system_error& e) {
            throw IniWriteError(m_file, e.what());
        }
        // Once the action's events are in the journal the action is on its way to the
        // file and never runs a second time: a retry finds them in the journal and the
        // merge lays them on the new bytes, as it does any event those bytes lack.
        bool journaled = false;
        for (int attempt = 1;; ++attempt) {
            const FileContents contents = ReadWholeFile(m_file);
            if (!contents.readable) {
                // Writing now would replace whatever the file holds with only our keys.
                throw IniWriteError(m_file, unreadableText(m_file, contents));
            }
            // A file gone or emptied during the run is written again from the last
            // bytes we had, not started afresh.
            const bool vanished = m_haveBytes && contents.bytes.empty();
            const std::string lastBytes = vanished ? m_lastBytes : std::string();
            SharedFolder::Prepared prepared;
            prepared.bytes = vanished ? m_lastBytes : contents.bytes;
            try {
                if (m_shared != nullptr) {
                    prepared = m_shared->prepare(prepared.bytes, contents.exists || vanished);
                }
            } catch (const std::system_error& e) {
                throw IniWriteError(JournalFolderFor(m_file), e.what());
            }
            const bool journal = prepared.journal;
            if (!vanished || prepared.changed) {
                sync(contents.identity, contents.bytes, prepared.bytes, journal);
            }
            const Settings before = m_settings;
            const RewardSlots slotsBefore = m_slots;
            if (!journaled) {
                m_bytesRead = vanished ? &lastBytes : &contents.bytes;
                struct Read {
                    const std::string*& bytes;
                    ~Read() { bytes = nullptr; }
                } readOnlyDuringTheAction{m_bytesRead};
                apply();
            }
            Entries now = snapshot();
            IniBatch ini(m_file, prepared.bytes);
            // A file that never was gets every key, as a first run writes it; nothing
            // made outside can be reverted there. But only for a change: a command that
            // changed nothing (refused, or asking only) leaves no file behind, least of
            // all one of defaults that a sync tool would take for the newer version.
            const bool firstWrite = !contents.exists && !m_haveBytes;
            if (firstWrite && !differs(now, m_base) && !prepared.changed) {
                return;
            }
            const Entries none;
            writeChanges(ini, now, firstWrite ? none : m_base, nullptr, false);
            if (journal && !journaled) {
                std::vector<JournalEvent> events = m_unjournaled;
                std::vector<JournalEvent> made = eventsSince(before, slotsBefore, ini);
                if (!made.empty()) {
                    made.front().line = m_historyLine;
                }
                for (JournalEvent& event : made) {
                    events.push_back(std::move(event));
                }
                if (!events.empty()) {
                    try {
                        m_shared->record(events, ini, prepared);
                    } catch (const std::system_error& e) {
                        // The state keeps them, and the next commit journals them first.
                        m_unjournaled = std::move(events);
                        throw IniWriteError(JournalFolderFor(m_file), e.what());
                    }
                    m_unjournaled.clear();
                    journaled = true;
                    m_lastCommitJournaled = true;
                }
            }
            if (journal) {
                // Counts changed without an event (names, a registration): the check made
                // anew, so it is no hand edit.
                RefreshCountsCheck(ini, m_section);
            }
            if (!ini.Modified() && !prepared.changed) {
                m_base = std::move(now);
                appendHistoryLine();
                if (m_shared != nullptr) {
                    m_shared->finish(prepared);
                }
                return;
            }
            try {
                FileIdentity written;
                if (ini.Modified()) {
                    ini.UpdateFile(contents.identity, written);
                } else {
                    // Only the merge changed the bytes.
                    try {
                        ReplaceFileAtomically(m_file, {prepared.bytes}, LinkRule::FollowOwned,
                                              &contents.identity, &written);
                    } catch (const FileChangedMeanwhile&) {
                        throw;
                    } catch (const std::exception& e) {
                        throw IniWriteError(m_file, e.what());
                    }
                }
                const std::string bytes = ini.Bytes();
                remember(written, bytes, bytes);
                m_base = std::move(now);
                appendHistoryLine();
                if (m_shared != nullptr) {
                    m_shared->finish(prepared);
                }
                return;
            } catch (const FileChangedMeanwhile& e) {
                if (attempt == kCommitAttempts) {
                    throw IniWriteError(m_file, e.what());
                }
                if (!journaled) {
                    // Back to before the action; the next round runs it on the new bytes.
                    m_settings = before;
                    m_slots = slotsBefore;
                    applied = false;
                }
            }
        }
    } catch (...) {
        // Memory keeps the action, so the next commit writes it.
        if (!applied) {
            apply();
        }
        throw;
    }
}

void IniStore::appendHistoryLine() {
    if (m_historyLine.empty() || !m_appendHistory) {
        return;
    }
    m_historyTaken = true;
    try {
        m_appendHistory(m_historyLine + "\r\n");
    } catch (const std::exception&) {
        m_historyFailure = std::current_exception();
    }
}

void IniStore::ForgetUnjournaled() {
    m_unjournaled.clear();
}
