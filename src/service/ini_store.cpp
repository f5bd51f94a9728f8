#include "service/ini_store.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/ascii_text.h"
#include "base/date_time.h"
#include "base/number_text.h"
#include "os/app_files.h"
#include "os/ini_file.h"
#include "os/sync_files.h"
#include "service/journal.h"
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

// Names a sync tool's own folder marker carries at the top of what it shares: a folder
// below one is shared with other machines even before the first conflict copy.
constexpr const char* kSyncMarkers[] = {".stfolder", ".dropbox", ".nextcloudsync.log",
                                        ".owncloudsync.log"};

// The events of the action that turned `before` into `after`: one per action section
// whose points or last count changed, the lifetime counters' change with the first.
std::vector<JournalEvent> eventsOf(const Settings& before, const RewardSlots& slotsBefore,
                                   const Settings& after, const RewardSlots& slotsAfter) {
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
        const std::int64_t pointsBefore = was != nullptr ? was->points : 0;
        const std::string stampBefore = was != nullptr ? was->lastCountAt : "";
        if (slot.points == pointsBefore && slot.lastCountAt == stampBefore) {
            continue;
        }
        JournalEvent event;
        event.section = slot.name;
        event.nowPoint = slot.points - pointsBefore;
        event.stampBefore = stampBefore;
        event.stampAfter = slot.lastCountAt;
        event.kind = clicks > 0                               ? JournalEventKind::Count
                     : clicks < 0                             ? JournalEventKind::Undo
                     : slot.points == 0 && event.nowPoint < 0 ? JournalEventKind::Reset
                                                              : JournalEventKind::Set;
        if (events.empty()) {
            event.allClickCounter = clicks;
            event.allPointCounter = points;
        }
        events.push_back(std::move(event));
    }
    return events;
}

}  // namespace

bool FolderMarkedShared(const std::string& iniFile) {
    std::string folder = iniFile;
    for (int depth = 0; depth < 32; ++depth) {
        const std::size_t slash = folder.find_last_of("/\\");
        if (slash == std::string::npos) {
            return false;
        }
        folder.resize(slash);
        for (const char* marker : kSyncMarkers) {
            if (IdentifyFile(JoinPath(folder.empty() ? "/" : folder, marker)).exists) {
                return true;
            }
        }
        if (folder.empty()) {
            return false;
        }
    }
    return false;
}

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
        Entry entry{section,      key.name,    key.value,       key.role,
                    key.optional, key.counter, std::move(text), number};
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
                            const Entries* additiveFrom) const {
    for (std::size_t i = 0; i < now.list.size(); ++i) {
        const Entry& entry = now.list[i];
        const Entry* was = base.find(entry, i);
        if (was != nullptr && was->text == entry.text) {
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
        if (entry.optional && entry.text.empty() &&
            ini.ReadString(entry.section, key, "\x01") == "\x01") {
            // Missing already means off: a section without a reminder stays as it was.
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

void IniStore::remember(const FileIdentity& identity, std::string bytes) {
    m_identity = identity;
    m_hash = hashOf(bytes);
    m_lastBytes = std::move(bytes);
    m_haveBytes = identity.exists;
}

bool IniStore::sameVersion(const FileContents& contents) const {
    // Where the clock keeps whole seconds, two writes in one second share a time and
    // maybe a size; then the bytes decide.
    return contents.identity == m_identity &&
           (!m_identity.coarseTime || hashOf(contents.bytes) == m_hash);
}

bool IniStore::sync(const FileContents& contents) {
    if (sameVersion(contents)) {
        return false;
    }
    // What an earlier failed commit still owes, laid over the new values below.
    const Entries owed = snapshot();
    const Entries oldBase = m_base;

    IniBatch fresh(m_file, contents.bytes);
    loadFrom(fresh);
    m_base = snapshot();
    remember(contents.identity, contents.bytes);
    if (differs(owed, oldBase)) {
        IniBatch withOwed(m_file, contents.bytes);
        writeChanges(withOwed, owed, oldBase, &m_base);
        loadFrom(withOwed);
    } else {
        // The settings now hold what the file holds: nothing for a destructor to save.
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
    remember(contents.identity, std::move(contents.bytes));
}

bool IniStore::Refresh() {
    const FileIdentity now = IdentifyFile(m_file);
    if (now == m_identity && !now.coarseTime) {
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
    return sync(contents);
}

void IniStore::KeepJournal(std::function<std::string()> machine, bool folderMarkedShared) {
    m_machineName = std::move(machine);
    m_folderMarkedShared = folderMarkedShared;
}

bool IniStore::journalWanted(IniBatch& ini) const {
    if (!m_machineName) {
        return false;
    }
    // A file that carries the key was shared already; a journal folder is made by the
    // first machine that saw a sign of sharing, and travels to the others. Without any of
    // these the file stays exactly as before.
    return m_folderMarkedShared || ini.ReadString(m_section, MergedKey, "") != "" ||
           IsFolder(JournalFolderFor(m_file));
}

bool IniStore::recordEvents(IniBatch& ini, const Settings& before, const RewardSlots& slotsBefore) {
    std::vector<JournalEvent> events = eventsOf(before, slotsBefore, m_settings, m_slots);
    const bool namesChanged = before.actionNames != m_settings.actionNames;
    if (events.empty() && !namesChanged) {
        return false;
    }
    if (!journalWanted(ini)) {
        return false;
    }
    if (m_machine.empty()) {
        try {
            m_machine = m_machineName();
        } catch (const std::exception& e) {
            // The counts still go into the file; only the other machines cannot merge them.
            std::fprintf(stderr, "plaudex: no journal of this machine's counts: %s\n", e.what());
            m_machineName = nullptr;
            return false;
        }
    }
    if (events.empty()) {
        // Names changed without points: the check made anew, so it is no hand edit.
        RefreshCountsCheck(ini, m_section);
        return false;
    }
    Journal journal(JournalFolderFor(m_file), m_machine);
    const std::string time = JournalTimeNow();
    for (JournalEvent& event : events) {
        event.time = time;
        try {
            RecordEvent(journal, ini, m_section, std::move(event));
        } catch (const std::system_error& e) {
            throw IniWriteError(journal.path(), e.what());
        }
    }
    return true;
}

void IniStore::Commit(const std::function<void()>& action) {
    bool applied = false;
    m_lastCommitJournaled = false;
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
        if (m_underLock) {
            m_underLock();
        }
        // Our events once they are in the journal: from then on the action is on its way
        // to the file and never runs a second time; a retry lays its change over the new
        // bytes instead, as a change a failed commit owes.
        VersionVector journaled;
        for (int attempt = 1;; ++attempt) {
            const FileContents contents = ReadWholeFile(m_file);
            if (!contents.readable) {
                // Writing now would replace whatever the file holds with only our keys.
                throw IniWriteError(m_file, unreadableText(m_file, contents));
            }
            // A file gone or emptied during the run is written again from the last
            // bytes we had, not started afresh.
            const bool vanished = m_haveBytes && contents.bytes.empty();
            if (!vanished) {
                sync(contents);
            }
            const Settings before = m_settings;
            const RewardSlots slotsBefore = m_slots;
            if (journaled.empty()) {
                apply();
            }
            Entries now = snapshot();
            IniBatch ini(m_file, vanished ? std::string_view(m_lastBytes)
                                          : std::string_view(contents.bytes));
            // A file that never was gets every key, as a first run writes it; nothing
            // made outside can be reverted there. But only for a change: a command that
            // changed nothing (refused, or asking only) leaves no file behind, least of
            // all one of defaults that a sync tool would take for the newer version.
            const bool firstWrite = !contents.exists && !m_haveBytes;
            if (firstWrite && !differs(now, m_base)) {
                return;
            }
            const Entries none;
            writeChanges(ini, now, firstWrite ? none : m_base, nullptr);
            if (journaled.empty()) {
                if (recordEvents(ini, before, slotsBefore)) {
                    m_lastCommitJournaled = true;
                    journaled[m_machine] = EventsHeld(ReadVersionVector(ini, m_section), m_machine);
                }
            } else {
                VersionVector holds = ReadVersionVector(ini, m_section);
                RaiseVersionVector(holds, journaled);
                WriteVersionVector(ini, m_section, holds);
            }
            if (!ini.Modified()) {
                m_base = std::move(now);
                return;
            }
            try {
                FileIdentity written;
                ini.UpdateFile(contents.identity, written);
                remember(written, ini.Bytes());
                m_base = std::move(now);
                return;
            } catch (const FileChangedMeanwhile& e) {
                if (attempt == kCommitAttempts) {
                    throw IniWriteError(m_file, e.what());
                }
                if (journaled.empty()) {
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
