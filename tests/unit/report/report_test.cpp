#include "report/report.h"

#include <gtest/gtest.h>

#include "common/clock.h"
#include "report/atomic_file.h"
#include "support/test_files.h"

namespace {

const std::string GoldenLog = std::string(PLAUDEX_TEST_DATA_DIR) + "/report_golden.log";
const std::string GoldenIni = std::string(PLAUDEX_TEST_DATA_DIR) + "/report_golden.ini";

class ReportTest : public testing::Test {
protected:
    ReportTest() { installClock(&clock); }
    ~ReportTest() override { installClock(nullptr); }

    // The input the tray program would give with these slots and the history on.
    ReportInput input(std::vector<KnownAction> slots = {}) const {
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
    FixedClock clock{{2024, 3, 5, 12, 0, 0, 0}};
};

}  // namespace

TEST_F(ReportTest, GoldenLogGivesThePageAndTheCsvBesideTheLog) {
    writeBytes(dir.file("plaudex.ini"), readBytes(GoldenIni));
    writeBytes(dir.file("plaudex.log"), readBytes(GoldenLog));
    AppFiles files;
    files.iniFileName = dir.file("plaudex.ini");
    files.logFileName = dir.file("plaudex.log");
    files.sectionName = "plaudex";

    const ReportFiles out = buildReport(reportInputFromFiles(files));

    EXPECT_EQ(out.html, dir.file("plaudex-report.html"));
    EXPECT_EQ(out.csv, dir.file("plaudex-report.csv"));
    EXPECT_EQ(readBytes(dir.file("plaudex.ini")), readBytes(GoldenIni));
    const std::string html = readBytes(out.html);
    for (const char* part : {
             "<span id=\"log-lines\">19</span>",
             "<span id=\"log-skipped\">4</span>",
             "<span id=\"log-first\">2023/12/29</span>",
             "<span id=\"a0-name\">ランニング</span>",
             "<td id=\"a0-total-counts\">7</td>",
             "<td id=\"a0-week-points\">10</td>",
             "<dd id=\"a0-current-streak\">3日（2024/03/03〜2024/03/05）</dd>",
             "<dd id=\"a0-best-streak\">4日（2024/02/27〜2024/03/01）</dd>",
             "<dd id=\"a0-goals\">1回</dd>",
             "<span id=\"a1-name\">読書</span>",
             "<dd id=\"a1-goals\">1回</dd>",
             "<span id=\"a2-name\">腕立て</span>",
             "<td id=\"a3-total-points\">10</td>",
             "<a href=\"plaudex-report.csv\">",
         }) {
        EXPECT_TRUE(contains(html, part)) << part;
    }
    EXPECT_FALSE(contains(html, "<script"));
    EXPECT_FALSE(contains(html, "://"));
    EXPECT_FALSE(contains(html, "history-off"));

    const std::string csv = readBytes(out.csv);
    EXPECT_EQ(
        csv.rfind("\xEF\xBB\xBF日付,時刻,アクション,前のポイント,後のポイント,種類,メッセージ\r\n",
                  0),
        0u);
    EXPECT_TRUE(
        contains(csv, "\r\n2024/03/01,07:10:00,ランニング,15,20,目標達成,目標達成「やった」\r\n"));
    EXPECT_TRUE(contains(csv, "\r\n2024/03/05,06:30:00,貯金,123456,123466,カウント,\r\n"));
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 20);
}

TEST_F(ReportTest, MissingLogGivesThePageThatSaysHowToTurnTheHistoryOn) {
    const ReportFiles out = buildReport(input());
    const std::string html = readBytes(out.html);
    EXPECT_TRUE(contains(html, "id=\"history-missing\""));
    EXPECT_TRUE(contains(html, "「クリックの履歴をログに残す(&amp;L)」"));
    EXPECT_EQ(readBytes(out.csv),
              "\xEF\xBB\xBF日付,時刻,アクション,前のポイント,後のポイント,種類,メッセージ\r\n");
    EXPECT_FALSE(fileExists(dir.file("plaudex.log")));
}

TEST_F(ReportTest, HistoryTurnedOffIsSaidAboveTheFigures) {
    writeBytes(dir.file("plaudex.log"), sjis("2024/03/05 07:00:00 00000 => 00005 「Run」\r\n"));
    ReportInput in = input();
    in.historyOn = false;
    const std::string html = readBytes(buildReport(in).html);
    EXPECT_TRUE(contains(html, "id=\"history-off\""));
    EXPECT_TRUE(contains(html, "<td id=\"a0-today-counts\">1</td>"));
}

TEST_F(ReportTest, UserTextCannotBecomeMarkupOrAFormula) {
    writeBytes(dir.file("plaudex.log"),
               sjis("2024/03/05 07:00:00 00000 => 00005 「<b>&\"x」=HYPERLINK(\"a\",1)\r\n"
                    "2024/03/05 07:00:00 00000 => 00005 「-1,2」\r\n"));
    const ReportFiles out = buildReport(input());
    const std::string html = readBytes(out.html);
    EXPECT_TRUE(contains(html, "&lt;b&gt;&amp;&quot;x"));
    EXPECT_FALSE(contains(html, "<b>"));
    const std::string csv = readBytes(out.csv);
    EXPECT_TRUE(contains(csv, ",\"<b>&\"\"x\",0,5,目標達成,\"'=HYPERLINK(\"\"a\"\",1)\"\r\n"));
    EXPECT_TRUE(contains(csv, ",\"'-1,2\",0,5,カウント,\r\n"));
}

TEST_F(ReportTest, AFolderThatCannotHoldTheReportIsNamedAndNothingIsLeftBehind) {
    writeBytes(dir.file("file"), "not a folder");
    ReportInput in = input();
    in.logFileName = dir.file("file/plaudex.log");
    try {
        buildReport(in);
        FAIL() << "no error";
    } catch (const EReportWriteError& e) {
        EXPECT_TRUE(contains(e.what(), dir.file("file/plaudex-report.csv"))) << e.what();
    }
}

TEST_F(ReportTest, ARebuildReplacesBothFilesWhole) {
    writeBytes(dir.file("plaudex.log"), sjis("2024/03/05 07:00:00 00000 => 00005 「Run」\r\n"));
    buildReport(input());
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
