#include "service/merge.h"

#include <gtest/gtest.h>

#include "os/ini_file.h"
#include "unit/service/machines.h"

namespace {

using namespace sync_test;

struct Expected {
    int walk;
    int run;
    int allClicks;
    int allPoints;
};

void expectCounts(const std::string& ini, const Expected& e) {
    EXPECT_EQ(read(ini, "Walk", "NowPoint"), e.walk);
    EXPECT_EQ(read(ini, "Run", "NowPoint"), e.run);
    EXPECT_EQ(read(ini, kSettings, "AllClickCounter"), e.allClicks);
    EXPECT_EQ(read(ini, kSettings, "AllPointCounter"), e.allPoints);
}

// The merge as the program runs it on `current`'s machine: its own hand edits taken in
// first, the copy's journaled by it when the merge asks for that.
IniMerge mergeInto(Machine& current, const std::string& copy, Journals& journals) {
    current.takeInEdits(journals);
    journals[current.name] = current.journal;
    for (int round = 0; round < 2; ++round) {
        IniMerge merge = MergeIniCopy(current.ini, copy, kSettings, journals, current.name);
        if (merge.outcome != IniMerge::Outcome::JournalEditsFirst) {
            return merge;
        }
        current.second += 60;
        for (JournalEvent& edit : merge.editsToJournal) {
            edit.seq = current.journal.highestSeq + 1;
            edit.time = journalTime(current.second);
            current.journal.events.push_back(edit);
            current.journal.highestSeq = edit.seq;
        }
        journals[current.name] = current.journal;
    }
    ADD_FAILURE() << "the merge asked twice for edits to be journaled";
    return {};
}

IniMerge mergeInto(Machine current, const Machine& copy,
                   std::initializer_list<const Machine*> all) {
    Journals journals = journalsOf(all);
    return mergeInto(current, copy.ini, journals);
}

// Both ways round: whichever version the sync tool kept, the merge gives the same counts.
void expectEitherWay(const Machine& a, const Machine& b, const Expected& e) {
    for (const auto& [current, copy] : {std::pair(&a, &b), std::pair(&b, &a)}) {
        SCOPED_TRACE("kept " + current->name + ", copy of " + copy->name);
        const IniMerge merge = mergeInto(*current, *copy, {&a, &b});
        ASSERT_EQ(merge.outcome, IniMerge::Outcome::Merged);
        expectCounts(merge.bytes, e);
        EXPECT_EQ(merge.holds,
                  (VersionVector{{a.name, a.journal.lastSeq()}, {b.name, b.journal.lastSeq()}}));
        EXPECT_TRUE(merge.lost.empty());
    }
}

TEST(MergeIni, BothSidesCountAndTheSumIsKept) {
    Machine a = machine("aa");
    Machine b = machine("bb");
    a.count("Walk");
    a.count("Walk");
    b.count("Walk");
    b.count("Run");
    b.count("Walk");
    expectEitherWay(a, b, {10 + 4, 20 + 5, 10 + 5, 30 + 4 + 5});

    const IniMerge merge = mergeInto(a, b, {&a, &b});
    // What came from the other machine, per action, for the notice.
    ASSERT_EQ(merge.added.size(), 2u);
    EXPECT_EQ(merge.added[0].section, "Walk");
    EXPECT_EQ(merge.added[0].counts, 2);
    EXPECT_EQ(merge.added[1].section, "Run");
    EXPECT_EQ(merge.added[1].points, 5);
    EXPECT_EQ(merge.allClickCounter, 3);
    // The later count's stamp holds the cycle.
    EXPECT_EQ(text(merge.bytes, "Walk", "LastPointUpDateTime"), "2026/12/14 10:03:00");
    EXPECT_TRUE(merge.differences.empty());
}

TEST(MergeIni, AResetOnOneSideKeepsTheCountsTheOtherMadeMeanwhile) {
    Machine a = machine("aa");
    Machine b = machine("bb");
    a.reset("Walk");
    b.count("Walk");
    b.count("Walk");
    expectEitherWay(a, b, {2, 20, 12, 32});
    // Both reset the same points: they go once, not twice.
    Machine c = machine("cc");
    Machine d = machine("dd");
    c.reset("Run");
    d.reset("Run");
    expectEitherWay(c, d, {10, 0, 10, 30});
}

TEST(MergeIni, AnUndoIsANegativeEvent) {
    Machine a = machine("aa");
    Machine b = machine("bb");
    a.count("Run");
    a.undo("Run");
    a.count("Walk");
    b.count("Run");
    expectEitherWay(a, b, {11, 25, 12, 36});
    const IniMerge merge = mergeInto(b, a, {&a, &b});
    EXPECT_EQ(merge.added[0].section, "Run");
    EXPECT_EQ(merge.added[0].counts, 1);
    EXPECT_EQ(merge.added[0].undos, 1);
    EXPECT_EQ(merge.added[0].points, 0);
}

// A hand edit becomes an event of the machine that sees it, the difference it made: the
// other side's counts land on top of it, whichever side it was on and whichever file the
// sync tool kept. Edits of one action on both sides cannot both be placed: the kept
// file's stands and the copy's is listed.
TEST(MergeIni, AHandEditOnEitherSideStaysWithTheOtherSidesCountsOnTop) {
    struct Case {
        const char* name;
        const char* keptEdit;  // the NowPoint Walk is set to by hand, or none
        const char* copyEdit;
        int walk;
        bool listed;
    };
    const Case cases[] = {
        {"in the kept file", "100", nullptr, 101, false},
        {"in the copy", nullptr, "100", 101, false},
        {"on both sides", "50", "100", 51, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine a = machine("aa");
        Machine b = machine("bb");
        a.count("Walk");
        b.count("Walk");
        if (c.keptEdit != nullptr) {
            a.edit("Walk", "NowPoint", c.keptEdit);
        }
        if (c.copyEdit != nullptr) {
            b.edit("Walk", "NowPoint", c.copyEdit);
        }
        Journals journals = journalsOf({&a, &b});
        const IniMerge merge = mergeInto(a, b.ini, journals);
        EXPECT_EQ(read(merge.bytes, "Walk", "NowPoint"), c.walk);
        EXPECT_EQ(read(merge.bytes, kSettings, "AllClickCounter"), 12);
        EXPECT_EQ(merge.differences.size(), c.listed ? 1u : 0u);
        if (c.listed) {
            EXPECT_EQ(merge.differences[0], (MergeDifference{"Walk", "NowPoint", "51", "100"}));
        }
        IniBatch result("", merge.bytes);
        EXPECT_EQ(CountsAsWritten(result, kSettings), true) << "the merge wrote the counts";
        // Merging the same copy again, after a kill before it was kept aside, finds its
        // edit taken in already.
        const IniMerge again = MergeIniCopy(merge.bytes, b.ini, kSettings, journals, "aa");
        EXPECT_EQ(again.outcome, IniMerge::Outcome::Merged);
        EXPECT_FALSE(again.changed);
    }
}

// The same copy, with a hand edit in it, met by both machines (a sync tool shows it to
// every machine): each journals the edit it saw, and it counts once.
TEST(MergeIni, AnEditSeenByTwoMachinesCountsOnce) {
    Machine a = machine("aa");
    Machine b = machine("bb");
    Machine c = machine("cc");
    c.count("Walk");
    c.edit("Run", "NowPoint", "70");  // +50, seen by nobody yet
    Journals journals = journalsOf({&a, &b, &c});
    const IniMerge onA = mergeInto(a, c.ini, journals);
    const IniMerge onB = mergeInto(b, c.ini, journals);
    a.ini = onA.bytes;
    b.ini = onB.bytes;
    EXPECT_EQ(read(a.ini, "Run", "NowPoint"), 70);
    EXPECT_EQ(read(b.ini, "Run", "NowPoint"), 70);
    EXPECT_EQ(read(a.ini, "Walk", "NowPoint"), 11);
    a.count("Run");
    journals = journalsOf({&a, &b, &c});
    for (const auto& [current, copy] : {std::pair(&a, &b), std::pair(&b, &a)}) {
        const IniMerge merge =
            MergeIniCopy(current->ini, copy->ini, kSettings, journals, current->name);
        EXPECT_EQ(read(merge.bytes, "Run", "NowPoint"), 75);
    }
}

TEST(MergeIni, AnotherDifferenceKeepsTheKeptValueAndIsListed) {
    Machine a = machine("aa");
    Machine b = machine("bb");
    a.edit("Walk", "Goal", "500");
    b.count("Walk");
    b.edit("plaudex", "ClickHistory", "0");
    const IniMerge merge = mergeInto(a, b, {&a, &b});
    EXPECT_EQ(read(merge.bytes, "Walk", "NowPoint"), 11);
    EXPECT_EQ(read(merge.bytes, "Walk", "Goal"), 500);
    EXPECT_EQ(read(merge.bytes, kSettings, "ClickHistory"), 1);
    EXPECT_EQ(merge.differences,
              (std::vector<MergeDifference>{{kSettings, "ClickHistory", "1", "0"},
                                            {"Walk", "Goal", "500", "100"}}));
}

TEST(MergeIni, ASectionDeletedOnOneSideStaysDeletedAndTheTotalsKeepItsCounts) {
    const std::string withoutRun =
        "[plaudex]\r\nExeCounter=4\r\nAllClickCounter=10\r\nAllPointCounter=30\r\n"
        "Plaudex00=Walk\r\nPlaudex01=\r\nNowPointHide=1\r\nClickHistory=1\r\n"
        "[Walk]\r\nPoint=1\r\nGoal=100\r\nNowPoint=10\r\nLastPointUpDateTime=\r\nCycle=0\r\n";
    Machine a = machine("aa", withoutRun);
    Machine b = machine("bb");
    b.count("Run");
    b.count("Walk");
    const IniMerge merge = mergeInto(a, b, {&a, &b});
    EXPECT_EQ(text(merge.bytes, "Run", "NowPoint"), "(missing)");
    EXPECT_EQ(read(merge.bytes, "Walk", "NowPoint"), 11);
    EXPECT_EQ(read(merge.bytes, kSettings, "AllClickCounter"), 12);
    EXPECT_EQ(read(merge.bytes, kSettings, "AllPointCounter"), 36);
    ASSERT_EQ(merge.withoutSection.size(), 1u);
    EXPECT_EQ(merge.withoutSection[0].section, "Run");
    EXPECT_EQ(merge.withoutSection[0].counts, 1);
    EXPECT_EQ(merge.differences, (std::vector<MergeDifference>{{kSettings, "Plaudex01", "", "Run"},
                                                               {"Run", "", std::nullopt, ""}}));

    // Deleted in the copy while the kept file counted it: the kept section stays.
    Machine c = machine("cc");
    Machine d = machine("dd", withoutRun);
    c.count("Run");
    const IniMerge other = mergeInto(c, d, {&c, &d});
    EXPECT_FALSE(other.changed);
    EXPECT_EQ(read(other.bytes, "Run", "NowPoint"), 25);
}

TEST(MergeIni, ThreeMachinesEachCountedOnce) {
    Machine a = machine("aa");
    Machine b = machine("bb");
    Machine c = machine("cc");
    a.count("Walk");
    b.count("Walk");
    c.count("Run");
    // b met c first: c's file went to b without a conflict, and b counted on top.
    b.ini = mergeInto(b, c, {&b, &c}).bytes;
    b.count("Walk");
    const Journals journals = journalsOf({&a, &b, &c});
    // Now a keeps its file and gets both copies, in either order: c's counts come once.
    for (const auto& order : {std::pair(&b, &c), std::pair(&c, &b)}) {
        const IniMerge first = MergeIniCopy(a.ini, order.first->ini, kSettings, journals, "aa");
        const IniMerge second =
            MergeIniCopy(first.bytes, order.second->ini, kSettings, journals, "aa");
        expectCounts(second.bytes, {10 + 3, 20 + 5, 10 + 4, 30 + 8});
        EXPECT_EQ(second.holds, (VersionVector{{"aa", 1}, {"bb", 2}, {"cc", 1}}));
    }
}

TEST(MergeIni, TheSameCopyTwiceChangesNothing) {
    Machine a = machine("aa");
    Machine b = machine("bb");
    a.count("Walk");
    b.count("Run");
    const Journals journals = journalsOf({&a, &b});
    const IniMerge once = MergeIniCopy(a.ini, b.ini, kSettings, journals, "aa");
    ASSERT_TRUE(once.changed);
    const IniMerge twice = MergeIniCopy(once.bytes, b.ini, kSettings, journals, "aa");
    EXPECT_FALSE(twice.changed);
    EXPECT_EQ(twice.bytes, once.bytes);
    EXPECT_TRUE(twice.added.empty());
    // Nor does merging the kept file's own older version.
    const IniMerge own = MergeIniCopy(once.bytes, a.ini, kSettings, journals, "aa");
    EXPECT_FALSE(own.changed);
    EXPECT_TRUE(own.ownVersion) << "nothing in it came from another machine";
}

// The copy holds events its machine's journal no longer has (trimmed, or deleted): they
// cannot be added, and that is said; what the journal still has is added, and nothing
// already in the kept file is touched.
TEST(MergeIni, AnOldCopyWhoseEventsLeftTheJournalSaysSoAndLosesNothingKept) {
    Machine a = machine("aa");
    Machine b = machine("bb");
    a.count("Walk");
    b.count("Run");
    b.count("Run");
    b.count("Walk");
    Journals journals = journalsOf({&a, &b});
    journals["bb"].events.erase(journals["bb"].events.begin(), journals["bb"].events.begin() + 2);
    const IniMerge merge = MergeIniCopy(a.ini, b.ini, kSettings, journals, "aa");
    ASSERT_EQ(merge.outcome, IniMerge::Outcome::Merged);
    ASSERT_EQ(merge.lost.size(), 1u);
    EXPECT_EQ(merge.lost[0].machine, "bb");
    EXPECT_EQ(merge.lost[0].first, 1u);
    EXPECT_EQ(merge.lost[0].last, 2u);
    expectCounts(merge.bytes, {12, 20, 12, 32});
}

TEST(MergeIni, ACopyAheadOfItsJournalWaitsForTheJournal) {
    Machine a = machine("aa");
    Machine b = machine("bb");
    b.count("Walk");
    b.count("Walk");
    Journals journals = journalsOf({&a, &b});
    journals["bb"].events.pop_back();  // the sync tool has not brought the last line yet
    journals["bb"].highestSeq = 1;
    const IniMerge merge = MergeIniCopy(a.ini, b.ini, kSettings, journals, "aa");
    EXPECT_EQ(merge.outcome, IniMerge::Outcome::WaitForJournal);
    EXPECT_FALSE(merge.changed);
    EXPECT_EQ(merge.bytes, a.ini);
}

// A kill between the journal's append and the INI's commit leaves an event the INI
// lacks; so does a version of the INI the sync tool put in place of ours.
TEST(MergeIni, OwnEventsTheIniLacksAreCaughtUpOnce) {
    Machine a = machine("aa");
    a.count("Walk");
    const std::string before = a.ini;
    a.count("Walk");
    a.count("Run");
    const Journals journals = journalsOf({&a});
    const IniMerge caught = CatchUpOwnJournal(before, kSettings, "aa", journals);
    EXPECT_EQ(caught.bytes, a.ini);
    EXPECT_FALSE(CatchUpOwnJournal(caught.bytes, kSettings, "aa", journals).changed);
}

TEST(MergeIni, AFileWithoutVectorsOnEitherSideOnlyListsItsDifferences) {
    Machine a = machine("aa");
    Machine b = machine("bb");
    a.edit("Walk", "NowPoint", "12");
    b.edit("Walk", "NowPoint", "13");
    const IniMerge merge = MergeIniCopy(a.ini, b.ini, kSettings, {}, "aa");
    EXPECT_FALSE(merge.changed);
    EXPECT_EQ(merge.differences, (std::vector<MergeDifference>{{"Walk", "NowPoint", "12", "13"}}));
}

struct LogCase {
    const char* name;
    std::string current;
    std::string copy;
    std::string merged;
    std::vector<std::string> eventLines = {};
};

TEST(MergeLog, EveryLineOfBothOnceInTimeOrder) {
    const std::string shared = "2026/12/13 09:00:00 00000 => 00001 \x81\x75Walk\x81\x76\r\n";
    const std::string a1 = "2026/12/14 10:01:00 00001 => 00002 \x81\x75Walk\x81\x76\r\n";
    const std::string a2 = "2026/12/14 10:03:00 00002 => 00003 \x81\x75Walk\x81\x76\r\n";
    const std::string b1 = "2026/12/14 10:02:00 00001 => 00002 \x81\x75Walk\x81\x76\r\n";
    const std::string b2 = "2026/12/14 10:04:00 00020 => 00025 \x81\x75Run\x81\x76\r\n";
    // The same line in the same second on both machines: two counts, two lines.
    const std::string same = "2026/12/14 10:05:00 00003 => 00004 \x81\x75Walk\x81\x76\r\n";
    const std::string twin = "2026/12/14 10:05:00 00003 => 00004 \x81\x75Walk\x81\x76";
    const std::vector<std::string> twinsApart{twin, twin};
    const LogCase cases[] = {
        {"interleaved", shared + a1 + a2, shared + b1 + b2, shared + a1 + b1 + a2 + b2},
        {"copy empty", shared + a1, "", shared + a1},
        {"current empty", "", shared + b1, shared + b1},
        {"copy is older", shared + a1 + a2, shared + a1, shared + a1 + a2},
        // The same line in the same second on both machines: two counts, two lines, once
        // the journals show two changes that wrote it.
        {"twins apart", shared + same, shared + same, shared + same + same, twinsApart},
        {"twins the journals do not name", shared + same, shared + same, shared + same},
        // A line without a readable time stays after the line before it.
        {"junk line", shared + "junk\r\n" + a1, shared + b1, shared + "junk\r\n" + a1 + b1},
        // A last line without its end gets one once another follows.
        {"torn end", shared + "2026/12/14 10:01:00 cut", shared + b1,
         shared + "2026/12/14 10:01:00 cut\r\n" + b1},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string merged = MergeLogCopy(c.current, c.copy, c.eventLines);
        EXPECT_EQ(merged, c.merged);
        EXPECT_EQ(MergeLogCopy(merged, c.copy, c.eventLines), merged)
            << "merging again adds nothing";
    }
}

}  // namespace
