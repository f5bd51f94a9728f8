#include "service/ini_store.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/date_time.h"
#include "base/number_text.h"
#include "os/app_files.h"
#include "os/ini_file.h"
#include "service/state_file.h"

namespace {

// A writer that takes no lock of ours may replace the file between our read and our
// rename; each time, we start again on its bytes. More than this many in a row is
// something rewriting the file without pause, and the save fails as any other would.
constexpr int kCommitAttempts = 6;

std::string foldedKey(const std::string& section, const std::string& key) {
    std::string folded = section + '\n' + key;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

std::size_t hashOf(std::string_view bytes) {
    return std::hash<std::string_view>{}(bytes);
}

// Counters that several writers add to: a change a failed commit still owes is added
// to the file's value, not written over it. An action's points are one of them: a count
// owed here and one made meanwhile by another process are two counts.
bool isCounter(const std::string& key) {
    return key == "ExeCounter" || key == "AllClickCounter" || key == "AllPointCounter" ||
           key == "NowPoint";
}

// The stamp of an action's last count, which a count owed here and one made meanwhile
// elsewhere both set.
bool isCountStamp(const std::string& key) {
    return key == "LastPointUpDateTime";
}

// A key that a section without its feature simply lacks, as files of older versions do.
bool isOptionalKey(const std::string& key) {
    return key == "RemindAt";
}

// When a stamp says, or nothing for an empty or unreadable one.
std::optional<std::int64_t> stampTime(const std::string& stamp) {
    if (stamp.empty()) {
        return std::nullopt;
    }
    try {
        return DateTimeTextToMSecs(stamp);
    } catch (const ConvertError&) {
        return std::nullopt;
    }
}

// Of our owed stamp and the file's newer one, the later count's: that count is the last
// one for the action's cycle. A stamp that can be read beats one that cannot.
const std::string& laterStamp(const std::string& owed, const std::string& inFile) {
    const auto owedTime = stampTime(owed);
    const auto fileTime = stampTime(inFile);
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

}  // namespace

IniStore::IniStore(Settings& settings, RewardSlots& slots, std::string iniFile,
                   std::string sectionName)
    : m_settings(settings),
      m_slots(slots),
      m_file(std::move(iniFile)),
      m_section(std::move(sectionName)) {}

const IniStore::Entry* IniStore::Entries::find(const std::string& id) const {
    const auto at = index.find(id);
    return at == index.end() ? nullptr : &list[at->second];
}

IniStore::Entries IniStore::snapshot() const {
    Entries entries;
    const auto add = [&](const std::string& section, const std::string& key, Entry::Kind kind,
                         std::string text, std::int32_t number) {
        std::string id = foldedKey(section, key);
        const auto [at, added] = entries.index.emplace(id, entries.list.size());
        Entry entry{std::move(id), section, key, kind, std::move(text), number};
        if (added) {
            entries.list.push_back(std::move(entry));
        } else {
            // A second slot of the same section: one record, the later one's values.
            entries.list[at->second] = std::move(entry);
        }
    };
    const auto addString = [&](const std::string& section, const char* key, std::string text) {
        add(section, key, Entry::Kind::String, std::move(text), 0);
    };
    const auto addInteger = [&](const std::string& section, const char* key, std::int32_t n) {
        add(section, key, Entry::Kind::Integer, std::to_string(n), n);
    };
    const auto addBool = [&](const std::string& section, const char* key, bool b) {
        add(section, key, Entry::Kind::Bool, std::to_string(BoolToInt(b)), BoolToInt(b));
    };

    const Settings& o = m_settings;
    const std::string& s = m_section;
    addString(s, "InstallDateTime", o.installedAt);
    addString(s, "LastExeDateTime", o.lastStartedAt);
    addString(s, "LastExitDateTime", o.lastExitedAt);
    addInteger(s, "ExeCounter", o.startCount);
    addInteger(s, "AllClickCounter", o.allClickCount);
    addInteger(s, "AllPointCounter", o.allPointCount);
    for (int i = 0; i < SlotCount; ++i) {
        add(s, "Plaudex0" + std::to_string(i), Entry::Kind::String, o.actionNames.at(i), 0);
    }
    addBool(s, "NowPointHide", o.showCountStatus);
    addBool(s, "ClickHistory", o.clickHistory);
    for (const RewardSlot& slot : m_slots) {
        if (!slot.registered()) {
            continue;
        }
        const std::string& n = slot.name;
        addString(n, "ResistPlaudexDateTime", slot.registeredAt);
        addString(n, "GoalMessage", slot.goalMessage);
        addInteger(n, "Point", slot.pointsPerCount);
        addInteger(n, "Goal", slot.goal);
        addInteger(n, "NowPoint", slot.points);
        addString(n, "LastPointUpDateTime", slot.lastCountAt);
        addInteger(n, "Cycle", slot.cycleHours);
        addBool(n, "CyclePattern", slot.calendarCycle);
        addBool(n, "Equal", slot.goalAtLeast);
        addString(n, "RemindAt", slot.remindAt);
    }
    return entries;
}

void IniStore::loadFrom(IniBatch& ini) {
    LoadSettingsFrom(m_settings, ini, m_section);
    LoadSlotsFrom(m_slots, m_settings, ini);
}

void IniStore::writeChanges(IniBatch& ini, const Entries& now, const Entries& base,
                            const Entries* additiveFrom) const {
    for (const Entry& entry : now.list) {
        const Entry* was = base.find(entry.id);
        if (was != nullptr && was->text == entry.text) {
            continue;
        }
        // The file's value where it changed since `base` too: both sides then hold a
        // change, and owed ones are merged with it rather than written over it.
        const Entry* fresh =
            additiveFrom != nullptr && was != nullptr ? additiveFrom->find(entry.id) : nullptr;
        if (fresh != nullptr && fresh->text == was->text) {
            fresh = nullptr;
        }
        if (isOptionalKey(entry.key) && entry.text.empty() &&
            ini.ReadString(entry.section, entry.key, "\x01") == "\x01") {
            // Missing already means off: a section without a reminder stays as it was.
            continue;
        }
        switch (entry.kind) {
            case Entry::Kind::String:
                WriteStringIfChanged(ini, entry.section, entry.key,
                                     fresh != nullptr && isCountStamp(entry.key)
                                         ? laterStamp(entry.text, fresh->text)
                                         : entry.text);
                break;
            case Entry::Kind::Integer: {
                std::int32_t value = entry.number;
                if (fresh != nullptr && isCounter(entry.key)) {
                    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(fresh->number) +
                                                      static_cast<std::uint32_t>(entry.number) -
                                                      static_cast<std::uint32_t>(was->number));
                    // An owed undo never takes an action below nothing, as an undo
                    // itself does not.
                    if (entry.key == "NowPoint" &&
                        std::int64_t{fresh->number} + entry.number - was->number < 0) {
                        value = 0;
                    }
                }
                WriteIntegerIfChanged(ini, entry.section, entry.key, value);
                break;
            }
            case Entry::Kind::Bool:
                WriteBoolIfChanged(ini, entry.section, entry.key, entry.number != 0);
                break;
        }
    }
}

bool IniStore::differs(const Entries& now, const Entries& base) {
    for (const Entry& entry : now.list) {
        const Entry* was = base.find(entry.id);
        if (was == nullptr || was->text != entry.text) {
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

void IniStore::Commit(const std::function<void()>& action) {
    bool applied = false;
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
            apply();
            const Entries now = snapshot();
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
            writeChanges(ini, now, firstWrite ? Entries{} : m_base, nullptr);
            if (!ini.Modified()) {
                m_base = now;
                return;
            }
            try {
                FileIdentity written;
                ini.UpdateFile(contents.identity, written);
                remember(written, ini.Bytes());
                m_base = now;
                return;
            } catch (const FileChangedMeanwhile& e) {
                if (attempt == kCommitAttempts) {
                    throw IniWriteError(m_file, e.what());
                }
                // Back to before the action; the next round runs it on the new bytes.
                m_settings = before;
                m_slots = slotsBefore;
                applied = false;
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
