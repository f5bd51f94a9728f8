/*
 * Drives the report item of the tray's right-click menu, from the choice to the opened page or the
 * error box. Choosing the item only starts the work; backend.runPosted() then hands the result
 * back, so the tests call it before they expect a document or a box. The backend's list of opened
 * documents is not cleared within a test, so its later sizes are running totals.
 */
#include <filesystem>
#include <gtest/gtest.h>

#include "behaviour/program_fixture.h"

using ReportMenuTest = ProgramTest;

TEST_F(ReportMenuTest, TheItemSitsAboveHelpAndOpensTheReportOfTheLogBesideIt) {
    start();
    registerSlot(0, "Run", 5, 20);
    // The history is off after a first start, so it is switched on before counting; otherwise the
    // two counts would not be in the log that the page is made from.
    choose(TrayPress::Right, {"clickHistoryItem"});
    count(0);
    count(0);
    choose(TrayPress::Right, {"reportItem"});
    ASSERT_TRUE(backend.runPosted());

    const auto& items = lastMenu().items;
    // Gives an item's position, or items.size() for a name that is not there. That is why the
    // bound is asserted before the position is used as an index.
    const auto at = [&items](const std::string& name) {
        return std::find_if(items.begin(), items.end(),
                            [&name](const auto& item) { return item.name == name; }) -
               items.begin();
    };
    ASSERT_LT(at("reportItem"), static_cast<long>(items.size()));
    EXPECT_EQ(items[at("reportItem")].caption, "記録を見る(&G)");
    EXPECT_EQ(at("reportItem"), at("reportSeparator") + 1);
    EXPECT_EQ(at("helpItem"), at("reportItem") + 1);

    const std::string page = m_dir.file("plaudex-report.html");
    EXPECT_EQ(backend.openedDocuments, std::vector<std::string>{page});
    EXPECT_TRUE(backend.boxes.empty());
    const std::string html = readBytes(page);
    // The fixture's clock stands on 2006/08/18: both counts are today's.
    EXPECT_NE(html.find("<td id=\"a0-today-counts\">2</td>"), std::string::npos);
    // Two counts of 5 points each.
    EXPECT_NE(html.find("<td id=\"a0-today-points\">10</td>"), std::string::npos);
    EXPECT_TRUE(fileExists(m_dir.file("plaudex-report.csv")));
}

TEST_F(ReportMenuTest, WithTheHistoryOffThePageSaysSoAndNoLogIsCreated) {
    start();
    choose(TrayPress::Right, {"reportItem"});
    ASSERT_TRUE(backend.runPosted());
    ASSERT_EQ(backend.openedDocuments.size(), 1u);
    EXPECT_NE(readBytes(backend.openedDocuments[0]).find("id=\"history-missing\""),
              std::string::npos);
    EXPECT_FALSE(fileExists(logPath()));
}

TEST_F(ReportMenuTest, TheReportIsMadeAwayFromTheMenusAndASecondRequestMeanwhileDoesNothing) {
    start();
    choose(TrayPress::Right, {"reportItem"});
    // The menu has returned; the page opens only when the loop takes the result.
    EXPECT_TRUE(backend.openedDocuments.empty());
    // Chosen before runPosted(), so the first report is still pending; the single document below
    // shows that this request is dropped, not queued.
    choose(TrayPress::Right, {"reportItem"});
    // The tray goes on answering meanwhile.
    choose(TrayPress::Right, {"showCountStatusItem"});
    ASSERT_TRUE(backend.runPosted());
    EXPECT_EQ(backend.openedDocuments.size(), 1u);
    // Done, the next request makes a new one.
    choose(TrayPress::Right, {"reportItem"});
    ASSERT_TRUE(backend.runPosted());
    EXPECT_EQ(backend.openedDocuments.size(), 2u);
}

TEST_F(ReportMenuTest, AReportThatFailsShowsWhyInTheErrorBox) {
    start();
    // A folder where the page belongs: it cannot be replaced.
    std::filesystem::create_directory(m_dir.file("plaudex-report.html"));
    choose(TrayPress::Right, {"reportItem"});
    ASSERT_TRUE(backend.runPosted());
    EXPECT_TRUE(backend.openedDocuments.empty());
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_NE(lastBox().request.text.find("plaudex-report.html に書き込めません"),
              std::string::npos)
        << lastBox().request.text;
    // The failed one is over: another may be asked for.
    std::filesystem::remove(m_dir.file("plaudex-report.html"));
    choose(TrayPress::Right, {"reportItem"});
    ASSERT_TRUE(backend.runPosted());
    // One, not two: the failed request opened nothing.
    EXPECT_EQ(backend.openedDocuments.size(), 1u);
}
