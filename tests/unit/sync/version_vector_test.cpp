/*
 * Checks how per-machine event counts are parsed from text, formatted, merged and stored in an ini
 * section. Each table row is used twice: its text must parse to the vector, and that vector must
 * format to the last column, which can differ from the input.
 */
#include "sync/version_vector.h"

#include <gtest/gtest.h>

#include "common/ini_file.h"

namespace {

struct VectorCase {
    const char* text;
    VersionVector vector;
    const char* formatted;
};

// A bad entry drops alone: the junk row keeps just aa:1 and bb:2. Zero and a number too large to
// hold are dropped too, not clamped.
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
    // The merge changes its first argument: aa stays 5 over 3, bb rises from 1 to 4, and cc is
    // added.
    RaiseVersionVector(into, {{"bb", 4}, {"cc", 2}, {"aa", 3}});
    EXPECT_EQ(into, (VersionVector{{"aa", 5}, {"bb", 4}, {"cc", 2}}));
    EXPECT_EQ(EventsHeld(into, "bb"), 4u);
    EXPECT_EQ(EventsHeld(into, "zz"), 0u);
}

TEST(VersionVector, AFileWithoutTheKeyStaysWithoutItUntilItHoldsAnEvent) {
    TIniFile2 ini("", "[plaudex]\r\nExeCounter=1\r\n");
    EXPECT_TRUE(ReadVersionVector(ini, "plaudex").empty());
    // Writing an empty vector where the key is absent must not count as a modification.
    WriteVersionVector(ini, "plaudex", {});
    EXPECT_FALSE(ini.Modified());
    WriteVersionVector(ini, "plaudex", {{"aa", 2}});
    EXPECT_EQ(ini.Bytes(), "[plaudex]\r\nExeCounter=1\r\nMerged=aa:2\r\n");
    EXPECT_EQ(ReadVersionVector(ini, "plaudex"), (VersionVector{{"aa", 2}}));
}

}  // namespace
