#include "service/version_vector.h"

#include <gtest/gtest.h>

#include "os/ini_file.h"

namespace {

// The text must parse to the vector, and the vector must format to the last string. The two
// strings differ where the input was unordered, padded or partly junk.
struct VectorCase {
    const char* text;
    VersionVector vector;
    const char* formatted;
};

// An entry with number 0 is dropped, since a missing machine already means no events. A number too
// large to hold is dropped too, not cut to a maximum, and so is a name with a slash or with bytes
// outside ASCII.
const VectorCase kVectors[] = {
    {"", {}, ""},
    {"0a1b2c3d4e5f6071:12", {{"0a1b2c3d4e5f6071", 12}}, "0a1b2c3d4e5f6071:12"},
    // Machines in byte order, whatever order the file had.
    {"bb:2,aa:7", {{"aa", 7}, {"bb", 2}}, "aa:7,bb:2"},
    // Blanks around entries, a machine named twice keeps the larger number.
    {" aa : 3 , aa:9,bb:1 ", {{"aa", 9}, {"bb", 1}}, "aa:9,bb:1"},
    // Junk entries are passed over, never thrown on.
    {"aa:1,,:5,cc,dd:x,ee:-3,ff:12z,g/h:4,bb:2", {{"aa", 1}, {"bb", 2}}, "aa:1,bb:2"},
    {"aa:99999999999999999999999", {}, ""},
    {"aa:0", {}, ""},
    {"\x82\xA0:1", {}, ""},
};

TEST(VersionVector, ParsesTolerantlyAndFormatsInOneOrder) {
    for (const VectorCase& c : kVectors) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseVersionVector(c.text), c.vector);
        EXPECT_EQ(FormatVersionVector(c.vector), c.formatted);
    }
}

TEST(VersionVector, RaisingTakesTheLargerNumberOfEachMachine) {
    VersionVector into{{"aa", 5}, {"bb", 1}};
    // The first argument is changed in place and its numbers never go down: aa stays 5 against 3,
    // bb goes from 1 to 4, and cc is new with 2.
    RaiseVersionVector(into, {{"bb", 4}, {"cc", 2}, {"aa", 3}});
    EXPECT_EQ(into, (VersionVector{{"aa", 5}, {"bb", 4}, {"cc", 2}}));
    EXPECT_EQ(EventsHeld(into, "bb"), 4u);
    EXPECT_EQ(EventsHeld(into, "zz"), 0u);
}

TEST(VersionVector, AFileWithoutTheKeyStaysWithoutItUntilItHoldsAnEvent) {
    IniBatch ini("", "[plaudex]\r\nExeCounter=1\r\nPlaudex00=Walk\r\n[Walk]\r\nNowPoint=3\r\n");
    EXPECT_TRUE(ReadVersionVector(ini, "plaudex").empty());
    EXPECT_EQ(CountsAsWritten(ini, "plaudex"), std::nullopt);
    WriteVersionVector(ini, "plaudex", {});
    EXPECT_FALSE(ini.Modified());
    WriteVersionVector(ini, "plaudex", {{"aa", 2}});
    // The counts as written come before the check; readers of earlier versions pass over
    // them, as entries that name no machine.
    EXPECT_TRUE(ini.Bytes().starts_with(
        "[plaudex]\r\nExeCounter=1\r\nPlaudex00=Walk\r\nMerged=aa:2,=0/0,@0=3~"));
    EXPECT_EQ(ReadVersionVector(ini, "plaudex"), (VersionVector{{"aa", 2}}));
    EXPECT_EQ(TotalsAsWritten(ini, "plaudex"), (LifetimeTotals{0, 0}));
    EXPECT_EQ(PointsAsWritten(ini, "plaudex", 0), 3);
    EXPECT_EQ(PointsAsWritten(ini, "plaudex", 1), std::nullopt);
    // A hand edit shows, and by how much; a slot renamed by hand is another action.
    ini.WriteString("plaudex", "AllClickCounter", "7");
    ini.WriteString("Walk", "NowPoint", "9");
    EXPECT_EQ(TotalsOf(ini, "plaudex"), (LifetimeTotals{7, 0}));
    EXPECT_EQ(TotalsAsWritten(ini, "plaudex"), (LifetimeTotals{0, 0}));
    EXPECT_EQ(PointsAsWritten(ini, "plaudex", 0), 3);
    ini.WriteString("plaudex", "Plaudex00", "Stroll");
    EXPECT_EQ(PointsAsWritten(ini, "plaudex", 0), std::nullopt);
}

// The check after the machines tells a count edited by hand since our last write.
TEST(VersionVector, TheCheckTellsAHandEditOfACount) {
    const std::string file =
        "[plaudex]\r\nAllClickCounter=5\r\nAllPointCounter=9\r\nPlaudex00=Walk\r\n"
        "Plaudex01=Run\r\nNowPointHide=1\r\n[Walk]\r\nNowPoint=3\r\nGoal=10\r\n[Run]\r\nNowPoint="
        "6\r\n";
    IniBatch written("", file);
    WriteVersionVector(written, "plaudex", {{"aa", 2}});
    const std::string bytes = written.Bytes();
    const struct {
        const char* section;
        const char* key;
        const char* value;
        bool stillAsWritten;
    } edits[] = {
        {"Walk", "NowPoint", "4", false},
        {"Run", "NowPoint", "60", false},
        {"plaudex", "AllClickCounter", "6", false},
        {"plaudex", "AllPointCounter", "-9", false},
        // Not a count: the check stays.
        {"Walk", "Goal", "20", true},
        {"plaudex", "NowPointHide", "0", true},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(std::string(edit.section) + "/" + edit.key);
        // Each edit starts from the same written bytes, so one edit cannot spoil the result of the
        // next.
        IniBatch ini("", bytes);
        EXPECT_EQ(CountsAsWritten(ini, "plaudex"), true);
        ini.WriteString(edit.section, edit.key, edit.value);
        EXPECT_EQ(CountsAsWritten(ini, "plaudex"), edit.stillAsWritten);
    }
    // Our own change of a name, made known as ours.
    IniBatch renamed("", bytes);
    // A changed name key alone makes the check fail, though no count was touched. The refresh
    // accepts the new state and leaves the vector at aa:2.
    renamed.WriteString("plaudex", "Plaudex01", "Jog");
    EXPECT_EQ(CountsAsWritten(renamed, "plaudex"), false);
    RefreshCountsCheck(renamed, "plaudex");
    EXPECT_EQ(CountsAsWritten(renamed, "plaudex"), true);
    EXPECT_EQ(ReadVersionVector(renamed, "plaudex"), (VersionVector{{"aa", 2}}));
    IniBatch without("", file);
    // A refresh renews a check that exists; it does not add a Merged key to a file that has none.
    RefreshCountsCheck(without, "plaudex");
    EXPECT_FALSE(without.Modified());
    // A damaged check is no check.
    IniBatch damaged("", "[plaudex]\r\nMerged=aa:2,#12zz\r\n");
    EXPECT_EQ(CountsAsWritten(damaged, "plaudex"), std::nullopt);
}

}  // namespace
