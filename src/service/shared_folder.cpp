#include "service/shared_folder.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>
#include <memory>
#include <system_error>
#include <utility>

#include "base/clock.h"
#include "base/text_hash.h"
#include "os/file_io.h"
#include "os/ini_file.h"
#include "os/sync_files.h"
#include "service/first_conflict.h"
#include "service/ini_keys.h"
#include "service/machine_id.h"
#include "service/version_vector.h"

namespace {

// Names a sync tool's own folder marker carries at the top of what it shares: a folder
// below one is shared with other machines even before the first conflict copy.
constexpr const char* kSyncMarkers[] = {".stfolder", ".dropbox", ".nextcloudsync.log",
                                        ".owncloudsync.log"};

bool markedAbove(std::string folder) {
    for (int depth = 0; depth < 64; ++depth) {
        for (const char* marker : kSyncMarkers) {
            if (IdentifyFile(JoinPath(folder.empty() ? "/" : folder, marker)).exists) {
                return true;
            }
        }
        const std::size_t slash = folder.find_last_of("/\\");
        if (slash == std::string::npos || folder.empty()) {
            return false;
        }
        folder.resize(slash);
    }
    return false;
}

std::string tagOf(const std::string& kind, const std::string& path, const std::string& problem) {
    return kind + '\n' + path + '\n' + problem;
}

}  // namespace

bool FolderMarkedShared(const std::string& iniFile) {
    const std::string folder = FolderOfPath(iniFile);
    const std::string real = RealFolderPath(folder);
    if (markedAbove(folder) || (real != folder && markedAbove(real))) {
        return true;
    }
    return SystemSaysSynced(real);
}

SharedFolder::SharedFolder(SyncFiles files, std::string machineFolder)
    : m_files(std::move(files)),
      m_machineFolder(std::move(machineFolder)),
      m_journalFolder(JournalFolderFor(m_files.iniFile)),
      m_watch(m_files) {}

const std::string& SharedFolder::machine() {
    if (m_machine.empty()) {
        m_machine = LoadOrCreateMachineName(m_machineFolder);
    }
    return m_machine;
}

bool SharedFolder::journalKept(IniBatch& ini) {
    if (!m_marked) {
        m_marked = FolderMarkedShared(m_files.iniFile);
    }
    // A file that carries the key was shared already; a journal folder is made by the
    // first machine that saw a sign of sharing, and travels to the others. Without any of
    // these the file stays exactly as before.
    return *m_marked ||
           !ini.ReadString(m_files.settingsSection, std::string(ini_key::Merged), "").empty() ||
           IsFolder(m_journalFolder);
}

void SharedFolder::tell(CopyMerge news) {
    const std::string tag =
        tagOf(std::to_string(static_cast<int>(news.kind)), news.copy, news.problem);
    // A merge is told each time it happens; what stays as it is, once.
    const bool once =
        news.kind != CopyMerge::Kind::IniCopy && news.kind != CopyMerge::Kind::LogCopy;
    if ((once || !news.problem.empty()) &&
        std::find(m_told.begin(), m_told.end(), tag) != m_told.end()) {
        return;
    }
    if (once || !news.problem.empty()) {
        m_told.push_back(tag);
    }
    m_news.push_back(std::move(news));
}

void SharedFolder::tellJournalNotes(const JournalSet& set) {
    for (const JournalNote& note : set.notes) {
        CopyMerge news;
        news.kind = note.what.rfind("passed over", 0) == 0 ? CopyMerge::Kind::JournalLines
                                                           : CopyMerge::Kind::Refused;
        news.copy = note.file;
        news.problem = note.what;
        tell(std::move(news));
    }
}

std::vector<CopyMerge> SharedFolder::takeNews() {
    return std::exchange(m_news, {});
}

void SharedFolder::checkOwnJournal(const JournalSet& set) {
    const std::string name = machine();
    const std::string path = JoinPath(m_journalFolder, name + ".log");
    bool collided = false;
    for (const std::string& copy : set.copies) {
        const std::string file = FileNameOfPath(copy);
        if (file.rfind(name + ".", 0) == 0) {
            collided = true;
        }
    }
    const auto own = set.byMachine.find(name);
    const std::optional<AppendedLast> last = LastAppended(m_machineFolder, path);
    if (own != set.byMachine.end() && last) {
        const JournalEvent* event = own->second.find(last->seq);
        // Events beyond the last this machine wrote, or another line where its last one
        // stood: another machine writes under this name.
        if (own->second.highestSeq > last->seq || event == nullptr ||
            TextHash(FormatJournalLine(*event)) != last->lineHash) {
            collided = true;
        }
    }
    if (!collided) {
        return;
    }
    m_machine = RenewMachineName(m_machineFolder, name);
    CopyMerge news;
    news.kind = CopyMerge::Kind::NewMachineName;
    news.copy = path;
    news.machine = m_machine;
    news.problem = name;
    tell(std::move(news));
}

void SharedFolder::appendOwn(std::vector<JournalEvent> events, std::uint64_t heldByIni,
                             JournalSet& set) {
    Journal journal(m_journalFolder, machine());
    JournalContents& own = set.byMachine[machine()];
    const std::uint64_t seq = journal.append(std::move(events), heldByIni, &own);
    NoteAppended(m_machineFolder, journal.path(),
                 {seq, TextHash(FormatJournalLine(own.events.back()))});
    // What was appended is known: the next commit need not read the journal again.
    m_journalVersions[journal.path()] = IdentifyFile(journal.path());
}

void SharedFolder::newestHeld(Prepared& prepared, const std::string& bytes) const {
    IniBatch ini("", bytes);
    for (const auto& [machineName, seq] : ReadVersionVector(ini, m_files.settingsSection)) {
        const auto journal = prepared.journals->byMachine.find(machineName);
        const JournalEvent* event =
            journal == prepared.journals->byMachine.end() ? nullptr : journal->second.find(seq);
        const std::int64_t utc =
            event == nullptr ? INT64_MIN : JournalTimeToUtcMSecs(event->time).value_or(INT64_MIN);
        if (utc > prepared.newestUtc ||
            (utc == prepared.newestUtc && machineName > prepared.newestMachine)) {
            prepared.newestUtc = utc;
            prepared.newestMachine = machineName;
        }
    }
}

std::string SharedFolder::timeAfter(const Prepared& prepared) {
    const std::string& own = machine();
    const int offset = CurrentUtcOffsetMinutes();
    const std::string now = JournalTimeText(currentClock().now(), offset);
    std::int64_t utc = JournalTimeToUtcMSecs(now).value_or(0);
    // Never before what this machine has seen: a clock behind another machine's would
    // otherwise replay this change before one it was made after.
    if (utc > prepared.newestUtc || (utc == prepared.newestUtc && prepared.newestMachine <= own)) {
        return now;
    }
    utc = prepared.newestUtc + (prepared.newestMachine > own ? 1000 : 0);
    return JournalTimeOfUtc(utc, offset);
}

std::optional<IniMerge> SharedFolder::firstConflictByLogs(const std::string& bytes,
                                                          const std::string& copy,
                                                          const FoundCopies& copies,
                                                          JournaledLines& lines) const {
    // Neither version journaled; one copy of each file, so they are the same machine's.
    const auto journaled = [this](const std::string& version) {
        IniBatch ini("", version);
        return !ini.ReadString(m_files.settingsSection, std::string(ini_key::Merged), "").empty();
    };
    if (m_files.logFile.empty() || copies.ini.size() != 1 || copies.log.size() != 1 ||
        journaled(bytes) || journaled(copy)) {
        return std::nullopt;
    }
    try {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> current(OpenForReading(m_files.logFile),
                                                                &std::fclose);
        ForeignFile logCopy(JoinPath(FolderOfPath(m_files.logFile), copies.log.front()),
                            kLogCopyBytes);
        if (current == nullptr || !logCopy.open()) {
            return std::nullopt;
        }
        std::FILE* file = current.get();
        const std::optional<EventsApart> apart = ReadLogsApart(
            [file, this](char* buffer, std::size_t count) {
                const std::size_t got = std::fread(buffer, 1, count, file);
                if (got == 0 && std::ferror(file)) {
                    throw std::system_error(EIO, std::generic_category(),
                                            "cannot read " + m_files.logFile);
                }
                return got;
            },
            [&logCopy](char* buffer, std::size_t count) { return logCopy.read(buffer, count); },
            bytes, copy, m_files.settingsSection);
        if (!apart) {
            return std::nullopt;
        }
        std::optional<IniMerge> merge =
            MergeIniCopyByEvents(bytes, copy, m_files.settingsSection, *apart);
        if (merge) {
            for (const auto& [side, contents] : apart->journals) {
                JournaledLines more = LogLinesOf(contents.events);
                lines.whole.insert(lines.whole.end(), more.whole.begin(), more.whole.end());
            }
        }
        return merge;
    } catch (const std::exception& e) {
        // The copy is merged as if there were no logs.
        std::fprintf(stderr, "plaudex: %s\n", e.what());
        return std::nullopt;
    }
}

SharedFolder::Prepared SharedFolder::prepare(const std::string& bytes, bool exists) {
    Prepared prepared;
    prepared.bytes = bytes;
    prepared.found = FindCopiesOf(m_files);
    const FoundCopies& copies = prepared.found;
    {
        IniBatch ini("", bytes);
        prepared.journal = journalKept(ini) || !copies.ini.empty();
    }
    if (!prepared.journal && copies.log.empty()) {
        if (copies.temporaries) {
            RemoveStaleTemporaries(m_files.iniFile);
        }
        return prepared;
    }
    if (prepared.journal) {
        // The folder is shared: from now on every machine keeps its journal here, so the
        // next conflict merges exactly.
        MakeFolders(m_journalFolder);
        RefreshJournals(m_journalFolder, m_journals, m_journalVersions);
        prepared.journals = &m_journals;
        tellJournalNotes(m_journals);
        checkOwnJournal(m_journals);
        const std::string& own = machine();
        // Hand edits of the file first, as events of this machine: everything merged later
        // lands on top of them.
        newestHeld(prepared, prepared.bytes);
        if (std::vector<JournalEvent> edits = HandEditsOf(prepared.bytes, m_files.settingsSection,
                                                          prepared.journals->byMachine, own);
            !edits.empty()) {
            const std::string time = timeAfter(prepared);
            for (JournalEvent& edit : edits) {
                edit.time = time;
            }
            IniBatch ini("", prepared.bytes);
            appendOwn(std::move(edits),
                      EventsHeld(ReadVersionVector(ini, m_files.settingsSection), own), m_journals);
        }
        for (const std::string& name : copies.ini) {
            CopyMerge outcome;
            outcome.kind = CopyMerge::Kind::IniCopy;
            outcome.copy = JoinPath(FolderOfPath(m_files.iniFile), name);
            if (!exists) {
                // Nothing to merge into; the copy is all there is and stays as it is.
                outcome.problem = "no " + m_files.iniFile + " to merge into";
                tell(std::move(outcome));
                continue;
            }
            ForeignFile file(outcome.copy, kIniCopyBytes);
            if (!file.open()) {
                if (file.refusal() != ForeignRefusal::Missing) {
                    outcome.kind = CopyMerge::Kind::Refused;
                    outcome.problem = ForeignRefusalText(file.refusal(), kIniCopyBytes);
                    tell(std::move(outcome));
                }
                continue;
            }
            const std::string copy = file.readAll();
            std::optional<IniMerge> byLogs =
                firstConflictByLogs(prepared.bytes, copy, copies, prepared.linesApart);
            IniMerge merge = byLogs ? std::move(*byLogs)
                                    : MergeIniCopy(prepared.bytes, copy, m_files.settingsSection,
                                                   prepared.journals->byMachine, own);
            if (merge.outcome == IniMerge::Outcome::JournalEditsFirst) {
                // The edit was made after the copy's last change: it comes after its events.
                Prepared both = prepared;
                newestHeld(both, copy);
                const std::string time = timeAfter(both);
                for (JournalEvent& edit : merge.editsToJournal) {
                    edit.time = time;
                }
                IniBatch ini("", prepared.bytes);
                appendOwn(std::move(merge.editsToJournal),
                          EventsHeld(ReadVersionVector(ini, m_files.settingsSection), own),
                          m_journals);
                merge = MergeIniCopy(prepared.bytes, copy, m_files.settingsSection,
                                     prepared.journals->byMachine, own);
            }
            if (merge.outcome != IniMerge::Outcome::Merged) {
                outcome.problem = "a journal in " + m_journalFolder +
                                  " has not yet arrived as far as " + outcome.copy + " reaches";
                tell(std::move(outcome));
                continue;
            }
            prepared.bytes = merge.bytes;
            outcome.ini = std::move(merge);
            prepared.merged.push_back(std::move(outcome));
        }
        // This machine's own events the bytes lack, if any: the usual count finds none.
        const auto ownJournal = prepared.journals->byMachine.find(own);
        IniBatch held("", prepared.bytes);
        if (ownJournal != prepared.journals->byMachine.end() &&
            ownJournal->second.lastSeq() >
                EventsHeld(ReadVersionVector(held, m_files.settingsSection), own)) {
            IniMerge caughtUp = CatchUpOwnJournal(prepared.bytes, m_files.settingsSection, own,
                                                  prepared.journals->byMachine);
            if (caughtUp.changed) {
                prepared.bytes = caughtUp.bytes;
            }
        }
        prepared.newestUtc = INT64_MIN;
        prepared.newestMachine.clear();
        newestHeld(prepared, prepared.bytes);
    }
    prepared.changed = prepared.bytes != bytes;
    return prepared;
}

void SharedFolder::record(std::vector<JournalEvent> events, IniBatch& ini, Prepared& prepared) {
    if (events.empty()) {
        return;
    }
    const std::string& own = machine();
    const std::string time = timeAfter(prepared);
    for (JournalEvent& event : events) {
        event.time = time;
    }
    VersionVector holds = ReadVersionVector(ini, m_files.settingsSection);
    appendOwn(std::move(events), EventsHeld(holds, own), m_journals);
    holds[own] = m_journals.byMachine[own].lastSeq();
    WriteVersionVector(ini, m_files.settingsSection, holds);
}

void SharedFolder::finish(Prepared& prepared) {
    for (CopyMerge& copy : prepared.merged) {
        try {
            copy.movedTo = KeepAside(copy.copy, MergedFolderFor(m_files.iniFile));
        } catch (const std::exception& e) {
            // Merged already: merging it again adds nothing, so it may wait.
            copy.problem = e.what();
        }
        tell(std::move(copy));
    }
    prepared.merged.clear();
    if (!m_files.logFile.empty()) {
        const std::vector<std::string>& copies = prepared.found.log;
        // Another machine's changes came in: their lines too, should the logs be alike but
        // for them (two machines that wrote the same lines never conflict over the log);
        // also when its events came only after the log merge that should have held them.
        const bool repair = copies.empty() && (prepared.changed || logBehindJournals()) &&
                            IdentifyFile(m_files.logFile).exists;
        // Every journaled change's line: a line two machines wrote alike stays twice, and
        // one a sync tool lost comes back. Only made when a log is merged, as the journals
        // grow with every count.
        JournaledLines journaled = prepared.linesApart;
        if (!copies.empty() || repair) {
            for (const auto& [machineName, contents] : m_journals.byMachine) {
                JournaledLines lines = LogLinesOf(contents.events);
                std::move(lines.whole.begin(), lines.whole.end(),
                          std::back_inserter(journaled.whole));
                std::move(lines.starts.begin(), lines.starts.end(),
                          std::back_inserter(journaled.starts));
            }
        }
        bool checked = repair || !copies.empty();
        for (const std::string& name : copies) {
            CopyMerge outcome;
            outcome.kind = CopyMerge::Kind::LogCopy;
            outcome.copy = JoinPath(FolderOfPath(m_files.logFile), name);
            try {
                MergeLogFile(m_files.logFile, outcome.copy, journaled);
                outcome.movedTo = KeepAside(outcome.copy, MergedFolderFor(m_files.logFile));
            } catch (const std::exception& e) {
                outcome.problem = e.what();
                checked = false;
            }
            tell(std::move(outcome));
        }
        if (repair && !journaled.whole.empty()) {
            try {
                MergeLogFile(m_files.logFile, "", journaled);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "plaudex: %s\n", e.what());
                checked = false;
            }
        }
        if (checked) {
            noteLogChecked();
        }
    }
    // What a killed commit of ours left behind; a copy that still runs keeps its own.
    if (prepared.found.temporaries) {
        RemoveStaleTemporaries(m_files.iniFile);
    }
}

std::string SharedFolder::logCheckPath() const {
    return JoinPath(JoinPath(m_machineFolder, "journals"),
                    "log-" + TextHash(RealFolderPath(FolderOfPath(m_files.logFile)) + "\n" +
                                      FileNameOfPath(m_files.logFile)));
}

std::string SharedFolder::othersJournaled() const {
    std::string held;
    for (const auto& [machineName, contents] : m_journals.byMachine) {
        if (machineName != m_machine) {
            held += machineName + " " + std::to_string(contents.events.size()) + "\n";
        }
    }
    return held;
}

bool SharedFolder::logBehindJournals() const {
    if (m_files.logFile.empty()) {
        return false;
    }
    if (!m_logChecked) {
        const FileContents checked = ReadWholeFile(logCheckPath());
        m_logChecked = checked.exists && checked.readable ? checked.bytes : std::string();
    }
    return *m_logChecked != othersJournaled();
}

void SharedFolder::noteLogChecked() {
    try {
        const std::string path = logCheckPath();
        MakeFolders(FolderOfPath(path));
        m_logChecked = othersJournaled();
        OverwriteRecord(path, *m_logChecked);
    } catch (const std::exception& e) {
        // Only costs a check of the log once more.
        std::fprintf(stderr, "plaudex: %s\n", e.what());
    }
}

bool SharedFolder::needsCommit(const std::string& bytes) {
    if (FindCopiesOf(m_files).any()) {
        return true;
    }
    IniBatch ini("", bytes);
    if (!journalKept(ini)) {
        return false;
    }
    if (CountsAsWritten(ini, m_files.settingsSection) == false) {
        return true;
    }
    if (const auto written = TotalsAsWritten(ini, m_files.settingsSection);
        written && *written != TotalsOf(ini, m_files.settingsSection)) {
        return true;
    }
    const Journal own(m_journalFolder, machine());
    // The journal as the last commit left it, unless it changed since.
    const auto known = m_journalVersions.find(own.path());
    const auto held = m_journals.byMachine.find(machine());
    const std::uint64_t highest =
        known != m_journalVersions.end() && held != m_journals.byMachine.end() &&
                known->second == IdentifyFile(own.path()) && !known->second.coarseTime
            ? held->second.highestSeq
            : own.read().highestSeq;
    if (highest > EventsHeld(ReadVersionVector(ini, m_files.settingsSection), machine())) {
        return true;
    }
    // Events of another machine that came after a log merge had taken place: their lines
    // may be missing from the log.
    try {
        RefreshJournals(m_journalFolder, m_journals, m_journalVersions);
    } catch (const std::system_error&) {
        return false;
    }
    return logBehindJournals() && IdentifyFile(m_files.logFile).exists;
}
