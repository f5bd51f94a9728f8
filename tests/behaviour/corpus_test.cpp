/*
 * Starts the program on each sample INI file of a corpus folder, counts once, and checks that the
 * bytes it does not own survive every save. A CorpusCase names the file, the bytes to look for at
 * the end and an optional check of what was loaded; corpus() lists the cases and the parameterised
 * test runs once for each. The order matters: the file is written before start(), the count must
 * outlive a crash, and only then do two exits follow, so the second save can be compared with the
 * first. A last test does the same for a file of ten megabytes.
 */
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "behaviour/program_fixture.h"

namespace {

// Lines that begin a section, wherever a header could stand.
int headerLines(const std::string& bytes) {
    int n = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Either half of a line end counts, so CR, LF and CRLF files are treated alike:
        // "[a]\r\n[b]" gives 2, while the bracket in "x=[1" is not counted. No closing bracket is
        // asked for, so "[Walk" counts too.
        const bool lineStart = i == 0 || bytes[i - 1] == '\r' || bytes[i - 1] == '\n';
        n += lineStart && bytes[i] == '[' ? 1 : 0;
    }
    return n;
}

using namespace std::string_literals;

struct CorpusCase {
    // Both the stem of the .ini file and the name of the test case, so it must be unique and hold
    // only letters, digits and underscores.
    std::string file;
    // Bytes the program does not own, which must come through every save unchanged.
    std::vector<std::string> kept;
    // What the file must have given the program.
    std::function<void(const ProgramTest&)> loaded = [](const ProgramTest&) {};
};

std::vector<CorpusCase> corpus() {
    // 1500 characters of two bytes each in the file, but three bytes each in the UTF-8 the program
    // hands out, hence the 1500 * 3 in the check of this case.
    std::string longMessage;
    for (int i = 0; i < 1500; ++i) {
        longMessage += sjis("長");
    }
    // Strings with a zero byte inside need the s suffix; a plain literal would end at the first
    // zero and the case would look for too little.
    return {
        {"crlf", {sjis("[古い]\r\nPoint=9\r\nメモ=残しておく\r\n")}},
        {"lf", {"[old]\nx=1\n"}},
        {"cr", {"[old]\rx=1\r"}},
        {"mixed_no_final_newline", {"[old]\r\nx=1"}},
        {"nul_bytes", {"[st\0le]\r\nk\0ey=v\0\r\n"s, "GoalMessage=a\0b\r\n"s}},
        {"invalid_cp932",
         {"[\xfe\xfe]\r\nx=\x81\r\ny=\xe0", "GoalMessage=\x80\xa0\xfd\xff\x82\r\n"}},
        {"numbers_and_dates",
         {"ClickHistory=-7\r\n"},
         [](const ProgramTest& p) {
             EXPECT_EQ(p.slot(0).point, 1);
             EXPECT_EQ(p.slot(0).nowPoint, 0);
             // The largest signed 32-bit value, so adding it to a positive count wraps.
             EXPECT_EQ(p.slot(1).point, 0x7FFFFFFF);
             EXPECT_TRUE(p.settings().clickHistory);
         }},
        {"duplicate_sections_and_keys",
         {"[plaudex]\r\nExeCounter=99\r\n", "[walk]\r\nPoint=8\r\nPoint=9\r\n"},
         [](const ProgramTest& p) { EXPECT_EQ(p.settings().exeCounter, 5); }},
        {"empty_and_open_headers", {"[]\r\nx=1\r\n[ ]\r\ny=2\r\n", "[Walk\r\nPoint=5\r\n"}},
        {"empty_file", {}},
        {"utf8_bom",
         {"\xef\xbb\xbf[plaudex]\r\nExeCounter="},
         [](const ProgramTest& p) {
             EXPECT_EQ(p.settings().exeCounter, 5);
             EXPECT_EQ(p.slot(0).nowPoint, 6);
         }},
        {"duplicate_codes",
         {"Plaudex00=\x87\x90\xed\x40\r\n", "[\x87\x90\xed\x40]\r\n", "GoalMessage=\xee\xe0!\r\n",
          "Plaudex01=\xee\xe0\xee\xf9\r\n", "[\xee\xe0\xee\xf9]\r\n"},
         [](const ProgramTest& p) {
             // CP932 has more than one code for some characters. The slot must find its section by
             // such a name, and the saved bytes must keep the code the file used.
             EXPECT_EQ(p.slot(0).nowPoint, 6);
             EXPECT_EQ(p.slot(1).nowPoint, 6);
         }},
        {"bracket_and_lead_byte_names",
         {"[a]b]\r\n", "[Walk\x82]\r\n"},
         [](const ProgramTest& p) {
             EXPECT_EQ(p.slot(0).nowPoint, 6);
             EXPECT_EQ(p.slot(1).nowPoint, 6);
         }},
        {"same_name_twice", {}, [](const ProgramTest& p) { EXPECT_EQ(p.slot(3).nowPoint, 6); }},
        {"long_goal_message",
         {"GoalMessage=" + longMessage + "\r\n"},
         [](const ProgramTest& p) { EXPECT_EQ(p.slot(0).goalMessage.size(), 1500u * 3); }},
        {"counters_at_the_limit", {}},
    };
}

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// CorpusCase. A failure then shows the file name instead of a byte dump.
void PrintTo(const CorpusCase& c, std::ostream* os) {
    *os << c.file;
}

class CorpusTest : public ProgramTest, public testing::WithParamInterface<CorpusCase> {};

}  // namespace

TEST_P(CorpusTest, StartsCountsAndSavesWithoutTouchingWhatItDoesNotOwn) {
    const CorpusCase& c = GetParam();
    const std::string original =
        readBytes(std::string(PLAUDEX_TEST_DATA_DIR) + "/corpus/" + c.file + ".ini");
    writeBytes(iniPath(), original);
    start();
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(backend.boxes.empty()) << backend.boxes.front().request.text;
    c.loaded(*this);

    // Both menus open.
    choose(TrayPress::Left, {""});
    choose(TrayPress::Right, {""});
    ASSERT_EQ(backend.menus.size(), 2u);

    // A count is kept, on a slot of the file or, without one, on a new one.
    int n = -1;
    // A copy, since the pointers from find() below point into it. Index 0 is the left-click menu,
    // opened first.
    const MenuView countMenu = menus()[0];
    for (int i = 0; i < 10 && n < 0; ++i) {
        const auto* item = countMenu.find("countItem" + std::to_string(i));
        if (item && item->visible && item->enabled) {
            n = i;
        }
    }
    if (n < 0) {
        registerSlot(9, "コーパス", 2, 100);
        n = 9;
    }
    const SlotView before = slot(n);
    // The counters wrap as 32-bit integers do.
    const int expected = static_cast<std::int32_t>(static_cast<std::uint32_t>(before.nowPoint) +
                                                   static_cast<std::uint32_t>(before.point));
    // Reaching the goal brings up a question, whose answer must be queued before count(). Cancel
    // keeps the points, so the expected value holds. With a goal of 10, a sum of 10 asks under the
    // at-least rule but not under the other.
    if (before.atLeastGoal ? expected >= before.goal : expected > before.goal) {
        backend.boxAnswers.push_back(BoxAnswer::Cancel);
    }
    count(n);
    crashAndRestart();
    EXPECT_EQ(slot(n).nowPoint, expected);

    // Exit saves; a second run finds every section where the first left it instead of
    // adding one more.
    ASSERT_TRUE(exitProgram());
    const std::string first = ini();
    restart();
    ASSERT_TRUE(exitProgram());
    EXPECT_EQ(headerLines(ini()), headerLines(first));
    EXPECT_EQ(slot(n).nowPoint, expected);
    // Each run of bytes is searched for on its own, so its place in the file is not checked here.
    for (const std::string& bytes : c.kept) {
        EXPECT_NE(ini().find(bytes), std::string::npos) << "lost: " << bytes;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusTest, testing::ValuesIn(corpus()),
                         [](const testing::TestParamInfo<CorpusCase>& info) {
                             return info.param.file;
                         });

TEST_F(ProgramTest, TenMegabytesOfStaleSectionsStayByteForByte) {
    std::string stale;
    // Each section takes about 240 bytes, which makes more than 40,000 of them.
    for (int i = 0; stale.size() < 10'000'000; ++i) {
        stale += "[old" + std::to_string(i) + "]\r\nPoint=1\r\nGoalMessage=" + sjis("ご褒美") +
                 std::string(200, 'x') + "\r\n";
    }
    writeBytes(iniPath(), stale + "[plaudex]\r\nPlaudex00=Walk\r\n[Walk]\r\nCycle=0\r\n");
    start();
    count(0);
    ASSERT_TRUE(exitProgram());
    const std::string after = ini();
    EXPECT_EQ(after.compare(0, stale.size(), stale), 0);
    // The search starts behind the stale part, so only the live Walk section can satisfy it. Walk
    // gives no Point, and one count must still write 1.
    EXPECT_NE(after.find("NowPoint=1\r\n", stale.size()), std::string::npos);
}
