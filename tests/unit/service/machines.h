#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

#include "os/ini_file.h"
#include "service/journal.h"
#include "service/merge.h"
#include "service/version_vector.h"

// Machines that share one synced folder, for the merge tests.
namespace sync_test {

inline const std::string kSettings = "plaudex";

// The journal time of `second` seconds after 10:00 on 14 December 2026 in Japan.
inline std::string journalTime(int second) {
    char text[64];
    std::snprintf(text, sizeof text, "2026-12-14T%02d:%02d:%02d+09:00", 10 + second / 3600,
                  second / 60 % 60, second % 60);
    return text;
}

inline std::string stampAt(int second) {
    char text[64];
    std::snprintf(text, sizeof text, "2026/12/14 %02d:%02d:%02d", 10 + second / 3600,
                  second / 60 % 60, second % 60);
    return text;
}

// One machine as the program acts on the files: each change of points goes into its
// INI and, as an event, into its own journal, and the INI's Merged= key follows.
struct Machine {
    std::string name;
    std::string ini;
    JournalContents journal;
    // When its next change is made, in seconds after 10:00.
    int second = 0;
    // Every machine's journal, when the test keeps them: as the program does, a change is
    // then made no earlier than the newest event its file holds.
    Journals* world = nullptr;

    // The time of the next event: its own clock, or just after the newest event its file
    // (and `copy`, whose hand edit it journals) holds.
    std::string nextTime(const std::string* copy = nullptr) const {
        std::string time = journalTime(second);
        if (world == nullptr) {
            return time;
        }
        std::int64_t utc = *JournalTimeToUtcMSecs(time);
        for (const std::string* bytes : {&ini, copy}) {
            if (bytes == nullptr) {
                continue;
            }
            IniBatch file("", *bytes);
            for (const auto& [holder, seq] : ReadVersionVector(file, kSettings)) {
                const auto journal = world->find(holder);
                const JournalEvent* event =
                    journal == world->end() ? nullptr : journal->second.find(seq);
                if (event == nullptr) {
                    continue;
                }
                const std::int64_t held = *JournalTimeToUtcMSecs(event->time);
                if (held > utc || (held == utc && holder > name)) {
                    utc = held + (holder > name ? 1000 : 0);
                }
            }
        }
        return JournalTimeOfUtc(utc, 9 * 60);
    }

    std::string stamp() const { return stampAt(second); }

    void record(JournalEventKind kind, const std::string& section, std::int64_t clicks,
                std::int64_t allPoints, const std::string& newStamp) {
        IniBatch file("", ini);
        VersionVector holds = ReadVersionVector(file, kSettings);
        JournalEvent event;
        event.seq = std::max(journal.highestSeq, EventsHeld(holds, name)) + 1;
        event.time = nextTime();
        event.kind = kind;
        event.section = section;
        std::int32_t points = file.ReadInteger(section, "NowPoint", 0);
        std::string stamp = file.ReadString(section, "LastPointUpDateTime", "");
        event.pointsBefore = points;
        event.stampBefore = stamp;
        event.stampAfter = newStamp;
        event.allClickCounter = clicks;
        event.allPointCounter = allPoints;
        // A count adds its points; an undo or a reset comes to what one machine's
        // arithmetic makes of them, and the line says the difference.
        event.nowPoint =
            kind == JournalEventKind::Count ? file.ReadInteger(section, "Point", 1) : 0;
        const std::int32_t before = points;
        ReplayEvent(points, stamp, event);
        event.nowPoint = std::int64_t{points} - before;
        file.WriteInteger(section, "NowPoint", points);
        file.WriteString(section, "LastPointUpDateTime", stamp);
        file.WriteInteger(
            kSettings, "AllClickCounter",
            file.ReadInteger(kSettings, "AllClickCounter", 0) + static_cast<std::int32_t>(clicks));
        file.WriteInteger(kSettings, "AllPointCounter",
                          file.ReadInteger(kSettings, "AllPointCounter", 0) +
                              static_cast<std::int32_t>(allPoints));
        journal.events.push_back(event);
        journal.highestSeq = event.seq;
        holds[name] = event.seq;
        WriteVersionVector(file, kSettings, holds);
        ini = file.Bytes();
        if (world != nullptr) {
            (*world)[name] = journal;
        }
    }

    void count(const std::string& section) {
        second += 60;
        const int point = IniBatch("", ini).ReadInteger(section, "Point", 1);
        record(JournalEventKind::Count, section, 1, point, stamp());
    }
    void undo(const std::string& section) {
        second += 60;
        const int point = IniBatch("", ini).ReadInteger(section, "Point", 1);
        record(JournalEventKind::Undo, section, -1, -point, "");
    }
    void reset(const std::string& section) {
        second += 60;
        record(JournalEventKind::Reset, section, 0, 0, "");
    }
    // Not an event: the user's editor.
    void edit(const std::string& section, const std::string& key, const std::string& value) {
        IniBatch file("", ini);
        file.WriteString(section, key, value);
        ini = file.Bytes();
    }
    // The program's next look at its own file: a hand edit becomes an event of this
    // machine, and the key is written anew.
    void takeInEdits(const Journals& journals) {
        std::vector<JournalEvent> edits = HandEditsOf(ini, kSettings, journals, name);
        if (edits.empty()) {
            return;
        }
        second += 60;
        IniBatch file("", ini);
        VersionVector holds = ReadVersionVector(file, kSettings);
        const std::string time = nextTime();
        for (JournalEvent& edit : edits) {
            edit.seq = std::max(journal.highestSeq, EventsHeld(holds, name)) + 1;
            edit.time = time;
            journal.events.push_back(edit);
            journal.highestSeq = edit.seq;
            holds[name] = edit.seq;
        }
        WriteVersionVector(file, kSettings, holds);
        ini = file.Bytes();
        if (world != nullptr) {
            (*world)[name] = journal;
        }
    }
    // Takes `other`'s file as its own, as a sync tool does when only one side changed.
    void receive(const Machine& other) { ini = other.ini; }
};

// Both start from the same file, with the key that marks the folder as shared.
inline const std::string kStart =
    "[plaudex]\r\nExeCounter=4\r\nAllClickCounter=10\r\nAllPointCounter=30\r\n"
    "Plaudex00=Walk\r\nPlaudex01=Run\r\nNowPointHide=1\r\nClickHistory=1\r\n"
    "[Walk]\r\nPoint=1\r\nGoal=100\r\nNowPoint=10\r\nLastPointUpDateTime=\r\nCycle=0\r\n"
    "[Run]\r\nPoint=5\r\nGoal=100\r\nNowPoint=20\r\nLastPointUpDateTime=\r\nCycle=0\r\n";

inline Machine machine(const std::string& name, const std::string& ini = kStart) {
    return Machine{name, ini, {}, 0};
}

inline Journals journalsOf(std::initializer_list<const Machine*> machines) {
    Journals journals;
    for (const Machine* m : machines) {
        // Copies the journal as it is now; events recorded later do not show up in the result.
        journals[m->name] = m->journal;
    }
    return journals;
}

inline int read(const std::string& ini, const std::string& section, const std::string& key) {
    // An absent key gives -999, so it cannot pass for a real zero.
    return IniBatch("", ini).ReadInteger(section, key, -999);
}

inline std::string text(const std::string& ini, const std::string& section,
                        const std::string& key) {
    return IniBatch("", ini).ReadString(section, key, "(missing)");
}

}  // namespace sync_test
