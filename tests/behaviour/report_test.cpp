#include <gtest/gtest.h>

#include "behaviour/program_fixture.h"

using ReportMenuTest = ProgramTest;

TEST_F(ReportMenuTest, TheItemSitsAboveHelpAndOpensTheReportOfTheLogBesideIt) {
    start();
    registerSlot(0, "Run", 5, 20);
    choose(WM_RBUTTONDOWN, {"popClickHistory"});
    count(0);
    count(0);
    choose(WM_RBUTTONDOWN, {"popReport"});

    const auto& items = lastMenu().items;
    const auto at = [&items](const std::string& name) {
        return std::find_if(items.begin(), items.end(),
                            [&name](const auto& item) { return item.name == name; }) -
               items.begin();
    };
    ASSERT_LT(at("popReport"), static_cast<long>(items.size()));
    EXPECT_EQ(items[at("popReport")].caption, "記録を見る(&G)");
    EXPECT_EQ(at("popReport"), at("N2") + 1);
    EXPECT_EQ(at("Help1"), at("popReport") + 1);

    const std::string page = m_dir.file("plaudex-report.html");
    EXPECT_EQ(backend.openedDocuments, std::vector<std::string>{page});
    EXPECT_TRUE(backend.boxes.empty());
    const std::string html = readBytes(page);
    // The fixture's clock stands on 2006/08/18: both counts are today's.
    EXPECT_NE(html.find("<td id=\"a0-today-counts\">2</td>"), std::string::npos);
    EXPECT_NE(html.find("<td id=\"a0-today-points\">10</td>"), std::string::npos);
    EXPECT_TRUE(fileExists(m_dir.file("plaudex-report.csv")));
}

TEST_F(ReportMenuTest, WithTheHistoryOffThePageSaysSoAndNoLogIsCreated) {
    start();
    choose(WM_RBUTTONDOWN, {"popReport"});
    ASSERT_EQ(backend.openedDocuments.size(), 1u);
    EXPECT_NE(readBytes(backend.openedDocuments[0]).find("id=\"history-missing\""),
              std::string::npos);
    EXPECT_FALSE(fileExists(logPath()));
}
