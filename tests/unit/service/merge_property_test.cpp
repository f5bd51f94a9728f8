// Random histories of two or three machines that count, undo, reset, edit the file by
// hand and meet now and then: however their files meet at the end, in whichever order and
// however often, they come to the same counts, and those are what one machine would hold
// had it made every change itself in the order they were made.

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "service/merge.h"
#include "unit/service/machines.h"

namespace {

using namespace sync_test;

const char* const kSections[] = {"Walk", "Run"};

struct Counts {
    int walk = 0;
    int run = 0;
    std::string walkStamp;
    std::string runStamp;
    int clicks = 0;
    int points = 0;
    bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << "Walk " << c.walk << " (" << c.walkStamp << "), Run " << c.run << " ("
               << c.runStamp << "), clicks " << c.clicks << ", points " << c.points;
}

Counts countsOf(const std::string& ini) {
    return {read(ini, "Walk", "NowPoint"),
            read(ini, "Run", "NowPoint"),
            text(ini, "Walk", "LastPointUpDateTime"),
            text(ini, "Run", "LastPointUpDateTime"),
            read(ini, kSettings, "AllClickCounter"),
            read(ini, kSettings, "AllPointCounter")};
}

// The one-machine replay: from where every machine started, each event of every journal in
// the order they were made, by one machine's arithmetic; a hand edit that one version
// showed to several machines, once.
Counts replayAll(const std::string& start, const std::vector<Machine>& machines) {
    struct Placed {
        std::int64_t utc;
        std::string machine;
        JournalEvent event;
    };
    std::vector<Placed> all;
    for (const Machine& m : machines) {
        for (const JournalEvent& event : m.journal.events) {
            all.push_back({*JournalTimeToUtcMSecs(event.time), m.name, event});
        }
    }
    std::sort(all.begin(), all.end(), [](const Placed& a, const Placed& b) {
        return std::tie(a.utc, a.machine, a.event.seq) < std::tie(b.utc, b.machine, b.event.seq);
    });
    Counts c = countsOf(start);
    std::vector<std::pair<std::string, std::string>> edits;
    for (const Placed& p : all) {
        if (!p.event.seen.empty()) {
            const std::pair<std::string, std::string> edit{p.event.seen, p.event.section};
            if (std::find(edits.begin(), edits.end(), edit) != edits.end()) {
                continue;
            }
            edits.push_back(edit);
        }
        c.clicks += static_cast<int>(p.event.allClickCounter);
        c.points += static_cast<int>(p.event.allPointCounter);
        if (p.event.section == "Walk") {
            ReplayEvent(c.walk, c.walkStamp, p.event);
        } else if (p.event.section == "Run") {
            ReplayEvent(c.run, c.runStamp, p.event);
        }
    }
    return c;
}

// `into` meets `other` as the program does: `other`'s file arrives as a conflict copy,
// the merge runs on `into`'s machine, and the sync tool then brings the result to both.
// False when both had edited one action by hand since they parted: neither edit can be
// placed then, by design, and the kept file's stands.
bool meet(Machine& into, Machine& other, std::vector<Machine>& machines) {
    Journals journals;
    for (const Machine& m : machines) {
        journals[m.name] = m.journal;
    }
    into.takeInEdits(journals);
    journals[into.name] = into.journal;
    IniMerge merge = MergeIniCopy(into.ini, other.ini, kSettings, journals, into.name);
    if (merge.outcome == IniMerge::Outcome::JournalEditsFirst) {
        into.world = &journals;
        const std::string time = into.nextTime(&other.ini);
        into.world = nullptr;
        for (JournalEvent& edit : merge.editsToJournal) {
            edit.seq = into.journal.highestSeq + 1;
            edit.time = time;
            into.journal.events.push_back(edit);
            into.journal.highestSeq = edit.seq;
        }
        journals[into.name] = into.journal;
        merge = MergeIniCopy(into.ini, other.ini, kSettings, journals, into.name);
    }
    EXPECT_EQ(merge.outcome, IniMerge::Outcome::Merged);
    into.ini = merge.bytes;
    other.receive(into);
    return std::none_of(merge.differences.begin(), merge.differences.end(),
                        [](const MergeDifference& d) { return d.key == "NowPoint"; });
}

// The seed: fixed, so a failure repeats; PLAUDEX_MERGE_SEED tries others.
unsigned seedOfTheRun() {
    const char* seed = std::getenv("PLAUDEX_MERGE_SEED");
    return seed != nullptr ? static_cast<unsigned>(std::strtoul(seed, nullptr, 10)) : 20270103u;
}

TEST(MergeProperty, EveryOrderOfMeetingComesToTheOneMachineReplay) {
    std::mt19937 random(seedOfTheRun());
    int compared = 0;
    constexpr int kHistories = 400;
    for (int history = 0; history < kHistories; ++history) {
        SCOPED_TRACE("history " + std::to_string(history));
        const int count = 2 + history % 2;
        std::vector<Machine> machines;
        for (int i = 0; i < count; ++i) {
            // Names in either order of age: who sorts first must not matter.
            machines.push_back(
                machine(std::string(1, static_cast<char>('a' + i)) +
                        (history % 4 < 2 ? "x" : std::string(1, static_cast<char>('z' - i)))));
        }
        // They start from one file that already carries the key.
        machines[0].count("Walk");
        for (Machine& m : machines) {
            m.ini = machines[0].ini;
        }
        const std::string start = kStart;
        int clock = 60;
        std::string steps;
        bool placeable = true;
        for (int step = 0; step < 30; ++step) {
            // Several machines often act in the same second.
            clock += static_cast<int>(random() % 3) * 30;
            Machine& m = machines[random() % machines.size()];
            Journals world;
            for (const Machine& each : machines) {
                world[each.name] = each.journal;
            }
            m.world = &world;
            const std::string section = kSections[random() % 2];
            const unsigned what = random() % 10;
            if (what <= 5) {
                // Every commit of the program takes in a hand edit of its file first.
                Journals journals;
                for (const Machine& each : machines) {
                    journals[each.name] = each.journal;
                }
                m.second = clock - 60;
                m.takeInEdits(journals);
            }
            m.second = clock - 60;
            steps += std::to_string(clock) + " " + m.name + " " + std::to_string(what) + " " +
                     section + "\n";
            switch (what) {
                case 0:
                case 1:
                case 2:
                case 3:
                    m.count(section);
                    break;
                case 4:
                    m.undo(section);
                    break;
                case 5:
                    m.reset(section);
                    break;
                case 6: {
                    // A hand edit, seen by its machine at once or only when the file meets
                    // another.
                    m.edit(section, "NowPoint", std::to_string(random() % 40));
                    if (random() % 2 == 0) {
                        Journals journals;
                        for (const Machine& each : machines) {
                            journals[each.name] = each.journal;
                        }
                        m.second = clock;
                        m.takeInEdits(journals);
                    }
                    break;
                }
                default: {
                    Machine& other = machines[random() % machines.size()];
                    if (&other != &m) {
                        m.second = clock;
                        placeable = meet(m, other, machines) && placeable;
                    }
                    break;
                }
            }
            m.world = nullptr;
        }
        // Every machine's own edits seen before the last meetings, as the next look of each
        // would.
        for (Machine& m : machines) {
            Journals journals;
            for (const Machine& each : machines) {
                journals[each.name] = each.journal;
            }
            clock += 60;
            m.second = clock;
            m.takeInEdits(journals);
        }
        if (!placeable) {
            continue;
        }
        ++compared;
        Journals journals;
        for (const Machine& m : machines) {
            journals[m.name] = m.journal;
        }
        const Counts expected = replayAll(start, machines);
        std::vector<int> order(machines.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = static_cast<int>(i);
        }
        do {
            // The sync tool kept the first one's file; the others arrive as copies, in turn.
            std::string merged = machines[order[0]].ini;
            const std::string& by = machines[order[0]].name;
            for (std::size_t i = 1; i < order.size(); ++i) {
                const IniMerge merge =
                    MergeIniCopy(merged, machines[order[i]].ini, kSettings, journals, by);
                ASSERT_EQ(merge.outcome, IniMerge::Outcome::Merged);
                merged = merge.bytes;
            }
            EXPECT_EQ(countsOf(merged), expected);
            // Any copy merged again changes nothing.
            for (const Machine& m : machines) {
                EXPECT_FALSE(MergeIniCopy(merged, m.ini, kSettings, journals, by).changed);
            }
        } while (std::next_permutation(order.begin(), order.end()));
        if (HasFailure()) {
            for (const Machine& m : machines) {
                std::string dump;
                for (const JournalEvent& event : m.journal.events) {
                    dump += FormatJournalLine(event);
                }
                ADD_FAILURE() << m.name << "\n" << dump << m.ini;
            }
            ADD_FAILURE() << steps;
            return;
        }
    }
    // Edits of one action on both sides are rare enough not to hollow the test out.
    EXPECT_GT(compared, kHistories * 3 / 4) << "compared " << compared;
}

}  // namespace
