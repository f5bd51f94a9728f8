/*
 * Simulates machines in memory: each holds its INI as text and its journal as a list of events.
 * count, undo and reset move the minute on, work out the differences from the current INI and pass
 * them to record, which changes both sides together; edit changes the INI alone. Machines made
 * from the same start text drift apart this way, and tests then merge them or write them to files.
 */
#pragma once

#include <algorithm>
#include <string>

#include "os/ini_file.h"
#include "service/journal.h"
#include "service/merge.h"
#include "service/version_vector.h"

// Machines that share one synced folder, for the merge tests.
namespace sync_test {

inline const std::string kSettings = "plaudex";

// One machine as the program will act on the files: each change of points goes into
// its INI and, as an event, into its own journal, and the INI's Merged= key follows.
struct Machine {
    std::string name;
    std::string ini;
    JournalContents journal;
    // Feeds both the event's time and the stamp, so it has to stay below 60. Each change adds one
    // first, which puts a new machine's first change at 10:01.
    int minute = 0;

    std::string stamp() const {
        return "2026/12/14 10:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) +
               ":00";
    }

    void record(JournalEventKind kind, const std::string& section, std::int64_t points,
                std::int64_t clicks, std::int64_t allPoints, const std::string& newStamp) {
        IniBatch file("", ini);
        VersionVector holds = ReadVersionVector(file, kSettings);
        JournalEvent event;
        // Goes on from whichever is further, the journal or the INI's Merged= entry, so losing one
        // of them does not repeat a number.
        event.seq = std::max(journal.lastSeq(), EventsHeld(holds, name)) + 1;
        event.time = "2026-12-14T10:" + std::string(minute < 10 ? "0" : "") +
                     std::to_string(minute) + ":00+09:00";
        event.kind = kind;
        event.section = section;
        event.nowPoint = points;
        event.allClickCounter = clicks;
        event.allPointCounter = allPoints;
        // Has to be read before the new stamp is written below, or before and after would be
        // equal.
        event.stampBefore = file.ReadString(section, "LastPointUpDateTime", "");
        event.stampAfter = newStamp;
        journal.events.push_back(event);

        file.WriteInteger(
            section, "NowPoint",
            file.ReadInteger(section, "NowPoint", 0) + static_cast<std::int32_t>(points));
        file.WriteString(section, "LastPointUpDateTime", newStamp);
        file.WriteInteger(
            kSettings, "AllClickCounter",
            file.ReadInteger(kSettings, "AllClickCounter", 0) + static_cast<std::int32_t>(clicks));
        file.WriteInteger(kSettings, "AllPointCounter",
                          file.ReadInteger(kSettings, "AllPointCounter", 0) +
                              static_cast<std::int32_t>(allPoints));
        // The number goes into the same text as the counts it stands for, so a copy of the INI
        // tells which events it holds.
        holds[name] = event.seq;
        WriteVersionVector(file, kSettings, holds);
        ini = file.Bytes();
    }

    void count(const std::string& section) {
        ++minute;
        const int point = IniBatch("", ini).ReadInteger(section, "Point", 1);
        record(JournalEventKind::Count, section, point, 1, point, stamp());
    }
    void undo(const std::string& section) {
        ++minute;
        IniBatch file("", ini);
        const int point = file.ReadInteger(section, "Point", 1);
        const int now = file.ReadInteger(section, "NowPoint", 0);
        // NowPoint stops at zero but the total loses the full amount: with Point=5 and NowPoint=3
        // the differences are -3 and -5.
        record(JournalEventKind::Undo, section, -std::min(point, now), -1, -point, "");
    }
    void reset(const std::string& section) {
        ++minute;
        const int now = IniBatch("", ini).ReadInteger(section, "NowPoint", 0);
        // Taking away the current value brings NowPoint to zero, while both totals stay as they
        // are.
        record(JournalEventKind::Reset, section, -now, 0, 0, "");
    }
    // Not an event: the user's editor.
    void edit(const std::string& section, const std::string& key, const std::string& value) {
        IniBatch file("", ini);
        file.WriteString(section, key, value);
        ini = file.Bytes();
    }
};

// The totals agree with the sections: 10 and 20 points make AllPointCounter=30.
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
