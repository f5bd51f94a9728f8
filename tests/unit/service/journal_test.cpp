#include "service/journal.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <system_error>
#include <thread>

#include "base/clock.h"
#include "base/date_time.h"
#include "os/ini_file.h"
#include "os/sync_files.h"
#include "service/machine_id.h"
#include "service/version_vector.h"
#include "support/test_files.h"

namespace {

// Leaves seq unset, because append hands out the number; tests that format an event without a
// Journal set seq themselves.
JournalEvent countOf(const std::string& section, int points, const std::string& before,
                     const std::string& after) {
    JournalEvent event;
    event.time = "2026-12-14T10:15:00+09:00";
    event.kind = JournalEventKind::Count;
    event.section = section;
    event.nowPoint = points;
    event.allClickCounter = 1;
    event.allPointCounter = points;
    event.stampBefore = before;
    event.stampAfter = after;
    return event;
}

TEST(Journal, LinesReadBackAsTheEventsTheyWere) {
    JournalEvent count = countOf("散歩", 5, "", "2026/12/14 10:15:00");
    count.seq = 7;
    JournalEvent undo;
    undo.seq = 8;
    undo.time = "2026-12-14T01:16:00-05:30";
    undo.kind = JournalEventKind::Undo;
    undo.section = "a\tname with 100% of\r\nall";
    undo.nowPoint = -3;
    undo.allClickCounter = -1;
    undo.allPointCounter = -5;
    undo.stampBefore = "2026/12/14 10:15:00";
    JournalEvent set;
    set.seq = 9;
    set.time = "2026-12-14T10:17:00+00:00";
    set.kind = JournalEventKind::Set;
    set.section = "Walk";
    set.nowPoint = 40;
    JournalEvent edit = set;
    edit.seq = 10;
    edit.kind = JournalEventKind::Edit;
    edit.pointsBefore = -7;
    edit.seen = "00ff00ff00ff00ff";
    count.pointsBefore = 20;
    for (const JournalEvent& event : {count, undo, set, edit}) {
        SCOPED_TRACE(event.section);
        const std::string line = FormatJournalLine(event);
        ASSERT_TRUE(line.ends_with("\r\n"));
        EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line, whatever the name holds";
        EXPECT_EQ(ParseJournalLine(line.substr(0, line.size() - 2)), event);
    }
    // The bytes are the format: CP932 names, only what changed, CR LF.
    EXPECT_EQ(FormatJournalLine(count), "7\t2026-12-14T10:15:00+09:00\tcount\t" + sjis("散歩") +
                                            "\tNowPoint=+5\tAllClickCounter=+1\tAllPointCounter=+5"
                                            "\tLastPointUpDateTime=>2026/12/14 10:15:00"
                                            "\tPointsBefore=20\r\n");
    EXPECT_EQ(FormatJournalLine(set), "9\t2026-12-14T10:17:00+00:00\tset\tWalk\tNowPoint=+40\r\n");
    EXPECT_EQ(FormatJournalLine(edit),
              "10\t2026-12-14T10:17:00+00:00\tedit\tWalk\tNowPoint=+40"
              "\tPointsBefore=-7\tSeen=00ff00ff00ff00ff\r\n");
}

TEST(Journal, LinesThatAreNoEventArePassedOver) {
    for (const char* line : {
             "",
             "junk",
             "0\t2026-12-14T10:15:00+09:00\tcount\tWalk",
             "x\t2026-12-14T10:15:00+09:00\tcount\tWalk",
             "3\t2026-12-14 10:15:00\tcount\tWalk",
             "3\t2026-13-14T10:15:00+09:00\tcount\tWalk",
             "3\t2026-12-14T10:15:00+09:00\tCOUNT\tWalk",
             "3\t2026-12-14T10:15:00+09:00\tcount\t",
             "3\t2026-12-14T10:15:00+09:00\tcount\tWalk\tNowPoint=five",
             "3\t2026-12-14T10:15:00+09:00\tcount\tWalk\tNowPoint",
             "3\t2026-12-14T10:15:00+09:00\tcount\t%4",
             // Times no clock shows, and numbers no count makes.
             "3\t2026-02-31T10:15:00+09:00\tcount\tWalk",
             "3\t2027-02-29T10:15:00+09:00\tcount\tWalk",
             "3\t2026-12-14T10:15:60+09:00\tcount\tWalk",
             "3\t2026-12-14T24:00:00+09:00\tcount\tWalk",
             "3\t2026-12-14T10:15:00+09:00\tcount\tWalk\tNowPoint=+99999999999",
             "3\t2026-12-14T10:15:00+09:00\tcount\tWalk\tPointsBefore=3000000000",
         }) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(ParseJournalLine(line));
    }
    // A kind or key of a later version still gives its differences.
    const auto later =
        ParseJournalLine("3\t2026-12-14T10:15:00+09:00\tgift\tWalk\tNowPoint=+2\tColour=red");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->kind, JournalEventKind::Other);
    EXPECT_EQ(later->nowPoint, 2);
    EXPECT_TRUE(ParseJournalLine("3\t2028-02-29T10:15:00+09:00\tcount\tWalk"));
}

// One bad line, out of order or unreadable, is passed over and named; the numbering goes
// on above every number the file holds, in order or not.
TEST(Journal, ABadLineIsPassedOverNamedAndNeverNumberedAgain) {
    const std::string bytes =
        "1\t2026-12-14T10:15:00+09:00\tcount\tWalk\tNowPoint=+1\r\n"
        "9\t2026-12-14T10:16:00+09:00\tcount\tWalk\tNowPoint=+1\r\n"
        "4\t2026-12-14T10:17:00+09:00\tcount\tWalk\tNowPoint=+1\r\n"
        "5\t2026-02-31T10:17:00+09:00\tcount\tWalk\tNowPoint=+1\r\n"
        "10\t2026-12-14T10:18:00+09:00\tcount\tWalk\tNowPoint=+1\r\n";
    const JournalContents contents = ParseJournal(bytes);
    ASSERT_EQ(contents.events.size(), 3u);
    EXPECT_EQ(contents.events[2].seq, 10u);
    EXPECT_EQ(contents.badLines, (std::vector<std::size_t>{3, 4}));
    EXPECT_EQ(contents.highestSeq, 10u);

    TempDir dir;
    writeBytes(dir.file("aa.log"), bytes);
    Journal journal(dir.path(), "aa");
    EXPECT_EQ(journal.append({countOf("Walk", 1, "", "")}, 0), 11u);
    const JournalSet set = ReadJournals(dir.path());
    ASSERT_EQ(set.notes.size(), 1u);
    EXPECT_NE(set.notes[0].what.find("3, 4"), std::string::npos) << set.notes[0].what;
}

TEST(Journal, TimesCompareInUtc) {
    EXPECT_EQ(JournalTimeToUtcMSecs("2026-12-14T10:15:00+09:00"),
              JournalTimeToUtcMSecs("2026-12-14T01:15:00+00:00"));
    EXPECT_EQ(JournalTimeToUtcMSecs("2026-12-13T20:15:00-05:00"),
              JournalTimeToUtcMSecs("2026-12-14T01:15:00+00:00"));
    EXPECT_EQ(JournalTimeText(LocalTime{2026, 3, 4, 5, 6, 7, 890}, -330),
              "2026-03-04T05:06:07-05:30");
    // An instant written with another offset reads back as the same instant.
    const auto utc = JournalTimeToUtcMSecs("2026-12-14T10:15:00+09:00");
    ASSERT_TRUE(utc);
    EXPECT_EQ(JournalTimeOfUtc(*utc, -300), "2026-12-13T20:15:00-05:00");
}

TEST(Journal, AppendNumbersAfterTheJournalAndTheIniAndReadsBack) {
    TempDir dir;
    Journal journal(dir.file("plaudex.journal"), "0a1b2c3d4e5f6071");
    EXPECT_EQ(journal.append({countOf("Walk", 1, "", "2026/12/14 10:15:00")}, 0), 1u);
    EXPECT_EQ(journal.append({countOf("Walk", 1, "2026/12/14 10:15:00", "2026/12/14 10:16:00")}, 0),
              2u);
    // The INI holds more of this machine than the journal (the journal was deleted and
    // made anew): numbers never repeat.
    EXPECT_EQ(journal.append({countOf("Walk", 1, "", "")}, 40), 41u);
    const JournalContents contents = journal.read();
    ASSERT_EQ(contents.events.size(), 3u);
    EXPECT_EQ(contents.events[1].stampAfter, "2026/12/14 10:16:00");
    EXPECT_EQ(contents.lastSeq(), 41u);
    EXPECT_EQ(contents.wholeLength, readBytes(journal.path()).size());
    EXPECT_EQ(ReadJournals(dir.file("plaudex.journal")).byMachine.at("0a1b2c3d4e5f6071").lastSeq(),
              41u);
}

// A kill in the middle of an append leaves part of a line: no event, and the next append
// does not continue it.
TEST(Journal, ATornLastLineIsNoEventAndIsCutOffByTheNextAppend) {
    TempDir dir;
    Journal journal(dir.path(), "aa");
    journal.append({countOf("Walk", 1, "", "")}, 0);
    const std::string whole = readBytes(journal.path());
    JournalEvent torn = countOf("Walk", 1, "", "");
    torn.seq = 2;
    const std::string tornLine = FormatJournalLine(torn);
    writeBytes(journal.path(), whole + tornLine.substr(0, tornLine.size() - 9));
    EXPECT_EQ(journal.read().lastSeq(), 1u);
    EXPECT_EQ(journal.read().wholeLength, whole.size());

    EXPECT_EQ(journal.append({countOf("Run", 2, "", "")}, 0), 2u);
    const JournalContents after = journal.read();
    ASSERT_EQ(after.events.size(), 2u);
    EXPECT_EQ(after.events[1].section, "Run");
    EXPECT_EQ(after.wholeLength, readBytes(journal.path()).size());
}

TEST(Journal, PastItsLimitTheOldestEventsGo) {
    TempDir dir;
    Journal journal(dir.path(), "aa");
    // Long names make few lines fill the journal.
    JournalEvent event = countOf(std::string(1000, 'w'), 1, "", "");
    std::size_t before = 0;
    std::size_t after = 0;
    do {
        before = after;
        event.seq = journal.append({event}, 0);
        after = readBytes(journal.path()).size();
    } while (after > before);
    // The oldest went only because the next line would have passed the limit.
    EXPECT_GT(before + FormatJournalLine(event).size(), kJournalLimitBytes);
    EXPECT_LE(before, kJournalLimitBytes);
    EXPECT_LE(after, kJournalKeepBytes);
    const JournalContents trimmed = journal.read();
    EXPECT_GT(trimmed.firstSeq(), 1u);
    EXPECT_EQ(trimmed.lastSeq(), event.seq);
    EXPECT_EQ(trimmed.events.size(), trimmed.lastSeq() - trimmed.firstSeq() + 1)
        << "the newest events stay, without a gap";
    EXPECT_EQ(journal.append({event}, 0), event.seq + 1);
}

TEST(Journal, TheFolderIsNamedAfterTheIni) {
    // Only an extension of the last path part is replaced, so the dot in v1.2 stays, and a
    // backslash counts as a separator on every system.
    EXPECT_EQ(JournalFolderFor("/home/ann/Sync/plaudex.ini"), "/home/ann/Sync/plaudex.journal");
    EXPECT_EQ(JournalFolderFor("C:\\Sync\\plaudex.ini"), "C:\\Sync\\plaudex.journal");
    EXPECT_EQ(JournalFolderFor("/home/ann/v1.2/plaudex"), "/home/ann/v1.2/plaudex.journal");
}

TEST(MachineName, MadeOnceAndKeptAfterwards) {
    TempDir dir;
    const std::string folder = dir.file("state") + "/plaudex";
    const std::string first = LoadOrCreateMachineName(folder);
    EXPECT_EQ(first.size(), 16u);
    EXPECT_TRUE(IsMachineName(first));
    EXPECT_EQ(LoadOrCreateMachineName(folder), first);
    EXPECT_NE(NewMachineName(), NewMachineName());
    // Something that is no name there is replaced by a name, which then stays.
    const std::vector<std::string> files = ListFolder(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].starts_with("machine-id-")) << "named after this host: " << files[0];
    writeBytes(folder + "/" + files[0], "not/a name\r\n");
    const std::string fresh = LoadOrCreateMachineName(folder);
    EXPECT_TRUE(IsMachineName(fresh));
    EXPECT_EQ(LoadOrCreateMachineName(folder), fresh);
    // Another machine's file in a folder a sync tool shares, or an older version's
    // `machine-id`, is not this host's.
    writeBytes(folder + "/machine-id", "0000000000000000\n");
    writeBytes(folder + "/machine-id-ffffffffffffffff", "1111111111111111\n");
    EXPECT_EQ(LoadOrCreateMachineName(folder), fresh);
    // A collision found by one process is renewed once; another process that found it too
    // takes the same new name.
    const std::string renewed = RenewMachineName(folder, fresh);
    EXPECT_NE(renewed, fresh);
    EXPECT_EQ(RenewMachineName(folder, fresh), renewed);
    EXPECT_EQ(LoadOrCreateMachineName(folder), renewed);
}

TEST(MachineName, TwoMakingItAtOnceAgree) {
    TempDir dir;
    std::string names[8];
    std::vector<std::thread> threads;
    for (std::string& name : names) {
        // Each thread writes its own array element, so no lock is needed; the elements may be read
        // only after the joins below.
        threads.emplace_back([&] { name = LoadOrCreateMachineName(dir.path()); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::string& name : names) {
        EXPECT_EQ(name, names[0]);
    }
}

}  // namespace

namespace {

// Another machine's journal is untrusted input: a link in its place is never followed,
// a file beyond the bound never read.
#ifndef _WIN32
TEST(Journal, ALinkOrAHugeFileIsNoJournal) {
    TempDir dir;
    writeBytes(dir.file("secret"), "1\t2026-12-14T10:15:00+09:00\tcount\tWalk\tNowPoint=+1\r\n");
    std::filesystem::create_symlink(dir.file("secret"), dir.file("aa.log"));
    writeBytes(dir.file("bb.log"), std::string(kForeignJournalBytes + 1, '\n'));
    const JournalSet set = ReadJournals(dir.path());
    EXPECT_TRUE(set.byMachine.empty());
    ASSERT_EQ(set.notes.size(), 2u);
    Journal journal(dir.path(), "aa");
    EXPECT_THROW(journal.append({countOf("Walk", 1, "", "")}, 0), std::system_error);
    EXPECT_EQ(readBytes(dir.file("secret")).size(), 52u) << "never written through the link";
}
#endif

}  // namespace

namespace {

// A line far longer than most must not be taken for a torn one.
TEST(Journal, ALineLongerThanTheLookAtTheEndStaysWhole) {
    TempDir dir;
    Journal journal(dir.path(), "aa");
    journal.append({countOf(std::string(20000, 'w'), 1, "", "")}, 0);
    EXPECT_EQ(journal.append({countOf("Run", 1, "", "")}, 0), 2u);
    const JournalContents contents = journal.read();
    ASSERT_EQ(contents.events.size(), 2u);
    EXPECT_EQ(contents.events[0].section.size(), 20000u);
}

}  // namespace
