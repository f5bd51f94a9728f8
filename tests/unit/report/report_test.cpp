/*
 * Builds whole reports in a temporary folder and checks the two files that come out: the HTML page
 * by fragments it must or must not hold, the CSV by its header and rows. A typical test writes a
 * log, fills a ReportInput and passes it to buildReport, which puts both files beside the log.
 * What counts as today comes from a fixed clock that the fixture installs for the length of a
 * test. The interface language outlives a test, so a test that switches it must set Japanese again
 * for the others, which look for Japanese text.
 */
#include "report/report.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/language.h"
#include "support/test_files.h"

namespace {

// The build defines the data folder as a string literal. The golden files are only read from
// there: the test copies them, so a report never lands among the test data.
const std::string GoldenLog = std::string(PLAUDEX_TEST_DATA_DIR) + "/report_golden.log";
const std::string GoldenIni = std::string(PLAUDEX_TEST_DATA_DIR) + "/report_golden.ini";

// GoogleTest makes a new fixture for each test, so each one starts with an empty folder and with
// the clock at its first value, even after a test that moved the clock.
class ReportTest : public testing::Test {
protected:
    // The members are built before this body runs, so the clock exists when its address is handed
    // out. The destructor's body in turn runs before the members go, so the pointer is taken back
    // while it is still valid.
    ReportTest() { installClock(&clock); }
    ~ReportTest() override { installClock(nullptr); }

    // The input the tray program would give with these slots and the history on.
    ReportInput input(std::vector<KnownAction> slots = {}) const {
        // The report's place follows from the log's name, so a test moves the whole output by
        // changing logFileName alone. The log need not exist.
        ReportInput in;
        in.logFileName = dir.file("plaudex.log");
        in.historyOn = true;
        in.slots = std::move(slots);
        return in;
    }

    bool contains(const std::string& text, const std::string& part) const {
        return text.find(part) != std::string::npos;
    }

    TempDir dir;
    // Noon on Tuesday, 5 March 2024. The week that began on Monday has only two days so far, and
    // the leap day is recent enough to fall inside a streak.
    FixedClock clock{{2024, 3, 5, 12, 0, 0, 0}};
};

}  // namespace

TEST_F(ReportTest, GoldenLogGivesThePageAndTheCsvBesideTheLog) {
    // The log holds both registered and other names. The ini file supplies the registered ones,
    // which is why the page can show slots 0 and 1 without any slots being passed in here.
    writeBytes(dir.file("plaudex.ini"), readBytes(GoldenIni));
    writeBytes(dir.file("plaudex.log"), readBytes(GoldenLog));
    AppFiles files;
    files.iniFileName = dir.file("plaudex.ini");
    files.logFileName = dir.file("plaudex.log");
    files.sectionName = "plaudex";

    // The input comes from the files here, not from the fixture's input(), so this test also
    // covers the step from the ini file to a ReportInput.
    const ReportFiles out = buildReport(reportInputFromFiles(files));

    EXPECT_EQ(out.html, dir.file("plaudex-report.html"));
    EXPECT_EQ(out.csv, dir.file("plaudex-report.csv"));
    // Reading the settings for a report must leave the ini file as it was, byte for byte.
    EXPECT_EQ(readBytes(dir.file("plaudex.ini")), readBytes(GoldenIni));
    const std::string html = readBytes(out.html);
    // The expected figures belong to the golden log and the fixed date together. The best streak,
    // for one, runs from 27 February to 1 March and is 4 days long only because 2024 has a 29
    // February.
    for (const char* part : {
             "<span id=\"log-lines\">19</span>",
             "<span id=\"log-skipped\">4</span>",
             "<span id=\"log-first\">2023/12/29</span>",
             "<span id=\"a0-name\">ランニング</span><span class=\"slot\">登録中 0番</span>",
             "<td id=\"a0-total-counts\">7</td>",
             "<td id=\"a0-week-points\">10</td>",
             "<dd id=\"a0-current-streak\">3日（2024/03/03〜2024/03/05）</dd>",
             "<dd id=\"a0-best-streak\">4日（2024/02/27〜2024/03/01）</dd>",
             "<dd id=\"a0-goals\">1回</dd>",
             "<span id=\"a1-name\">読書</span><span class=\"slot\">登録中 1番</span>",
             "<dd id=\"a1-goals\">1回</dd>",
             "<span id=\"a2-name\">腕立て</span>",
             "<td id=\"a3-total-points\">10</td>",
             "<a href=\"plaudex-report.csv\">",
         }) {
        EXPECT_TRUE(contains(html, part)) << part;
    }
    // The page must stand on its own: no script, and no absolute address that a browser could load
    // something from.
    EXPECT_FALSE(contains(html, "<script"));
    EXPECT_FALSE(contains(html, "://"));
    EXPECT_FALSE(contains(html, "history-off"));

    const std::string csv = readBytes(out.csv);
    // Finding the header at position 0 makes this a test of how the file starts. The byte order
    // mark has to come first, since it tells a spreadsheet that the text is UTF-8.
    EXPECT_EQ(
        csv.rfind("\xEF\xBB\xBF日付,時刻,アクション,前のポイント,後のポイント,種類,メッセージ\r\n",
                  0),
        0u);
    EXPECT_TRUE(
        contains(csv, "\r\n2024/03/01,07:10:00,ランニング,15,20,目標達成,目標達成「やった」\r\n"));
    EXPECT_TRUE(contains(csv, "\r\n2024/03/05,06:30:00,貯金,123456,123466,カウント,\r\n"));
    // The header and one row for each of the 19 log lines the page reports.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 20);
}

TEST_F(ReportTest, MissingLogGivesThePageThatSaysHowToTurnTheHistoryOn) {
    // No log was written, which is not an error: the page explains itself, the CSV has its header
    // and no rows, and building the report does not create the log.
    const ReportFiles out = buildReport(input());
    const std::string html = readBytes(out.html);
    EXPECT_TRUE(contains(html, "id=\"history-missing\""));
    EXPECT_EQ(readBytes(out.csv),
              "\xEF\xBB\xBF日付,時刻,アクション,前のポイント,後のポイント,種類,メッセージ\r\n");
    EXPECT_FALSE(fileExists(dir.file("plaudex.log")));
}

TEST_F(ReportTest, TheHintNamesTheMenuItemsAsTheMenuShowsThemInEitherLanguage) {
    // Both hints (no log yet, the history off) and the slot as the menu numbers it.
    writeBytes(dir.file("plaudex.log"), sjis("2024/03/05 07:00:00 00000 => 00005 「Run」\r\n"));
    // Two inputs for two reasons to show the hint: one names a log that does not exist, the other
    // has a log but its history is switched off.
    ReportInput missing = input();
    missing.logFileName = dir.file("none.log");
    ReportInput off = input({{"Run", ""}});
    off.historyOn = false;
    struct Case {
        Language language;
        const char* hint;
        const char* slot;
    };
    for (const Case& c : {
             Case{Language::Japanese, "「オプション(O)」にある「クリックの履歴をログに残す(L)」",
                  "登録中 0番"},
             Case{Language::English, "&quot;Log the click history&quot; under &quot;Options&quot;",
                  "in slot 0"},
         }) {
        // The language must be set before the report is built, because the texts are chosen during
        // the build.
        SetLanguage(c.language);
        const std::string noLog = readBytes(buildReport(missing).html);
        EXPECT_TRUE(contains(noLog, c.hint)) << noLog;
        // A menu label marks its accelerator key with an ampersand, which would reach the page
        // escaped as &amp;. Nothing else in these inputs contains an ampersand, so finding one
        // means that the marker was not removed.
        EXPECT_FALSE(contains(noLog, "&amp;")) << "an accelerator marker in a sentence";
        const std::string html = readBytes(buildReport(off).html);
        EXPECT_TRUE(contains(html, c.hint)) << html;
        EXPECT_FALSE(contains(html, "&amp;")) << "an accelerator marker in a sentence";
        EXPECT_TRUE(contains(html, std::string("<span class=\"slot\">") + c.slot + "</span>"))
            << html;
    }
    // Later tests in this process compare Japanese text.
    SetLanguage(Language::Japanese);
}

// At 02:00 on Tuesday with the day starting at 04:00 it is still Monday: the counts of
// Monday evening and of the small hours are today's, the chart ends on Monday, the grid's
// rows start at 04:00 and the page says where the day starts.
TEST_F(ReportTest, TheDaysOfThePageStartAtTheHourTheDayStarts) {
    // With the day starting at 0 the three counts fall on three days, so today has 1 and the
    // streak is 3. Starting at 4, the count at 01:30 on the 5th joins the one at 21:00 on the 4th,
    // so today has 2 and the streak is 2.
    writeBytes(dir.file("plaudex.log"), sjis("2024/03/03 12:00:00 00000 => 00005 「Run」\r\n"
                                             "2024/03/04 21:00:00 00005 => 00010 「Run」\r\n"
                                             "2024/03/05 01:30:00 00010 => 00015 「Run」\r\n"));
    clock.set({2024, 3, 5, 2, 0, 0, 0});
    // The closing tags after the bar's title pin it as the last bar of its chart, and the y
    // position pins the hour label to the top row of the grid.
    const struct {
        int dayStartHour;
        const char* todayCounts;
        const char* streak;
        const char* lastBar;
        const char* firstHour;
    } cases[] = {
        {0, "<td id=\"a0-today-counts\">1</td>",
         "<dd id=\"a0-current-streak\">3日（2024/03/03〜2024/03/05）</dd>",
         "<title>2024/03/05 1回</title></rect></svg>", "y=\"10\">0時</text>"},
        {4, "<td id=\"a0-today-counts\">2</td>",
         "<dd id=\"a0-current-streak\">2日（2024/03/03〜2024/03/04）</dd>",
         "<title>2024/03/04 2回</title></rect></svg>", "y=\"10\">4時</text>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dayStartHour);
        ReportInput in = input({{sjis("Run"), ""}});
        in.dayStartHour = c.dayStartHour;
        const std::string html = readBytes(buildReport(in).html);
        for (const char* part : {c.todayCounts, c.streak, c.lastBar, c.firstHour}) {
            EXPECT_TRUE(contains(html, part)) << part;
        }
        // The note about the day's start must be there for 4 and absent for 0, so the two sides
        // are compared as booleans.
        EXPECT_EQ(contains(html, "一日の区切り: <span id=\"day-start\">04:00</span>"),
                  c.dayStartHour == 4);
        // The list keeps each line's own date and time.
        EXPECT_TRUE(contains(readBytes(dir.file("plaudex-report.csv")),
                             "\r\n2024/03/05,01:30:00,Run,10,15,"));
    }
    SetLanguage(Language::English);
    ReportInput in = input({{sjis("Run"), ""}});
    in.dayStartHour = 6;
    EXPECT_TRUE(contains(readBytes(buildReport(in).html),
                         "Days start at <span id=\"day-start\">06:00</span>"));
    SetLanguage(Language::Japanese);
}

TEST_F(ReportTest, HistoryTurnedOffIsSaidAboveTheFigures) {
    writeBytes(dir.file("plaudex.log"), sjis("2024/03/05 07:00:00 00000 => 00005 「Run」\r\n"));
    ReportInput in = input();
    in.historyOn = false;
    // Switching the history off stops neither the reading of an existing log nor its figures; the
    // page only adds the notice.
    const std::string html = readBytes(buildReport(in).html);
    EXPECT_TRUE(contains(html, "id=\"history-off\""));
    EXPECT_TRUE(contains(html, "<td id=\"a0-today-counts\">1</td>"));
}

TEST_F(ReportTest, UserTextCannotBecomeMarkupOrAFormula) {
    // The first line has markup and a quote in its name and a formula as its message; the second
    // has a name that begins with a minus sign and contains a comma.
    writeBytes(dir.file("plaudex.log"),
               sjis("2024/03/05 07:00:00 00000 => 00005 「<b>&\"x」=HYPERLINK(\"a\",1)\r\n"
                    "2024/03/05 07:00:00 00000 => 00005 「-1,2」\r\n"));
    const ReportFiles out = buildReport(input());
    const std::string html = readBytes(out.html);
    EXPECT_TRUE(contains(html, "&lt;b&gt;&amp;&quot;x"));
    EXPECT_FALSE(contains(html, "<b>"));
    const std::string csv = readBytes(out.csv);
    // Two separate rules meet here. A field with a quote or comma is put in quotes with its own
    // quotes doubled, and a text beginning with = or - gets an apostrophe in front so that a
    // spreadsheet takes it as text. The 0 and 5 are numbers and stay bare.
    EXPECT_TRUE(contains(csv, ",\"<b>&\"\"x\",0,5,目標達成,\"'=HYPERLINK(\"\"a\"\",1)\"\r\n"));
    EXPECT_TRUE(contains(csv, ",\"'-1,2\",0,5,カウント,\r\n"));
}

TEST_F(ReportTest, AFolderThatCannotHoldTheReportIsNamedAndNothingIsLeftBehind) {
    // A plain file stands where the path needs a folder, so creating anything below it fails on
    // each platform and for each user, which permissions would not guarantee.
    writeBytes(dir.file("file"), "not a folder");
    ReportInput in = input();
    in.logFileName = dir.file("file/plaudex.log");
    try {
        buildReport(in);
        FAIL() << "no error";
    } catch (const ReportWriteError& e) {
        // The message must carry the full path, so that the user can see which file could not be
        // written.
        EXPECT_TRUE(contains(e.what(), dir.file("file/plaudex-report.csv"))) << e.what();
    }
}

TEST_F(ReportTest, ARebuildReplacesBothFilesWhole) {
    writeBytes(dir.file("plaudex.log"), sjis("2024/03/05 07:00:00 00000 => 00005 「Run」\r\n"));
    buildReport(input());
    // Emptying the log between the builds shows whether the second build starts afresh: a trace of
    // Run could come only from the first one.
    writeBytes(dir.file("plaudex.log"), "");
    const ReportFiles out = buildReport(input());
    EXPECT_FALSE(contains(readBytes(out.html), "Run"));
    EXPECT_FALSE(contains(readBytes(out.csv), "Run"));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 3);  // the log, the page, the CSV: no temporary file left
}

TEST_F(ReportTest, ALinkInPlaceOfAReportFileIsReplacedAndNeverWrittenThrough) {
    writeBytes(dir.file("plaudex.log"), sjis("2024/03/05 07:00:00 00000 => 00005 「Run」\r\n"));
    writeBytes(dir.file("bashrc"), "precious\n");
    // Wine and Windows without the developer mode make no links; the temporaries are
    // still checked there.
    std::error_code noLinks;
    // Each call sets or clears noLinks, so after the loop it tells how the last one went. Both
    // links point at the same file, whose content shows whether a build wrote through either of
    // them.
    for (const char* name : {"plaudex-report.html", "plaudex-report.csv"}) {
        std::filesystem::create_symlink(dir.file("bashrc"), dir.file(name), noLinks);
    }
    // What a report killed half way left behind.
    writeBytes(dir.file(".plaudex-report.html.999999999-0.tmp"), "half");
    // Leftovers of both files are planted, as each report file must have its own cleared away.
    writeBytes(dir.file(".plaudex-report.csv.999999999-3.tmp"), "half");

    const ReportFiles out = buildReport(input());
    EXPECT_EQ(readBytes(dir.file("bashrc")), "precious\n");
    for (const std::string& file : {out.html, out.csv}) {
        // Only the link check depends on links having been made; that both files hold the new
        // report is checked everywhere.
        EXPECT_FALSE(!noLinks && std::filesystem::is_symlink(file)) << file;
        EXPECT_TRUE(contains(readBytes(file), "Run")) << file;
    }
    EXPECT_FALSE(fileExists(dir.file(".plaudex-report.html.999999999-0.tmp")));
    EXPECT_FALSE(fileExists(dir.file(".plaudex-report.csv.999999999-3.tmp")));
}

TEST_F(ReportTest, OtherNamesGetSectionsOnlyAmongTheTwentyMostCountedAndTheRestOneLine) {
    // Two registered actions, then 25 other names: name k counted k times.
    std::string log;
    // The count of a name equals its number, so the ranking is known without ties: n25 to n6 are
    // the twenty most counted, n5 to n1 the rest. That makes 325 lines in all.
    for (int k = 1; k <= 25; ++k) {
        for (int i = 0; i < k; ++i) {
            log += sjis("2024/03/05 07:00:00 00000 => 00002 「n" + std::to_string(k) + "」\r\n");
        }
    }
    log += sjis("2024/03/05 08:00:00 00000 => 00001 「Run」\r\n");
    writeBytes(dir.file("plaudex.log"), log);
    // Walk is registered but has no line in the log, and Run has a single count, fewer than most
    // of the others. Both must still get a section, in slot order.
    const ReportFiles out = buildReport(input({{sjis("Walk"), ""}, {sjis("Run"), ""}}));
    const std::string html = readBytes(out.html);

    int sections = 0;
    for (std::size_t at = html.find("<section"); at != std::string::npos;
         at = html.find("<section", at + 1)) {
        ++sections;
    }
    // Two registered names, twenty others and one section that sums up the rest: 23.
    EXPECT_EQ(sections, 2 + 20 + 1);
    // The registered ones first, even uncounted; then the most counted others.
    EXPECT_LT(html.find(">Walk<"), html.find(">Run<"));
    EXPECT_LT(html.find(">Run<"), html.find(">n25<"));
    EXPECT_LT(html.find(">n25<"), html.find(">n24<"));
    EXPECT_NE(html.find(">n6<"), std::string::npos);
    // The angle brackets match a whole name only; a bare n1 would also be found in n10 to n19.
    for (const char* hidden : {">n5<", ">n1<"}) {
        EXPECT_EQ(html.find(hidden), std::string::npos) << hidden;
    }
    // n1 … n5: five names, 15 counts of 2 points.
    EXPECT_TRUE(contains(html, "<span id=\"others-names\">5</span>"));
    EXPECT_TRUE(contains(html, "<td id=\"others-total-counts\">15</td>"));
    EXPECT_TRUE(contains(html, "<td id=\"others-total-points\">30</td>"));
    // The CSV keeps every line.
    const std::string csv = readBytes(out.csv);
    // The header, the 325 lines of the numbered names and the one of Run: 327.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1 + 25 * 26 / 2 + 1);
    EXPECT_TRUE(contains(csv, ",n1,0,2,"));
}
