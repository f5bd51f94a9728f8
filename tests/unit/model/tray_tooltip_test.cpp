/*
 * Checks the text of the tray icon's tooltip: a title, then a line for each action with its
 * points, the age of its last count and what holds it back. TrayTooltipText builds that text in
 * the current language, TimeAgoText words the age, and CutToUtf16Units shortens the result to the
 * tip's limit. The fixture supplies a fixed time and puts the shared language setting back after
 * each test, so every expected string is exact.
 */
#include "model/tray_tooltip.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "base/language.h"

namespace {

// Goes through local time, as the tooltip prints hours and dates; seconds and milliseconds are
// zero, so offsets subtracted from it land exactly on unit boundaries.
std::int64_t at(int year, int month, int day, int hour, int minute = 0) {
    return LocalTimeToMSecs(LocalTime{year, month, day, hour, minute, 0, 0});
}

class TrayTooltipTest : public testing::Test {
protected:
    // The language outlives a test, so a test that ends in English would otherwise leak it into
    // the next.
    void TearDown() override { SetLanguage(Language::Japanese); }

    const std::int64_t now = at(2026, 12, 14, 10, 5);
    // One action for each form of line: free, held until later today (time only, 11:00), held
    // until another day (date and time, 12/21 00:00), and paused.
    const std::vector<TooltipAction> actions{
        {"散歩", 30, 100, false, std::nullopt, std::nullopt},
        {"読書", 2, 10, false, at(2026, 12, 14, 11), std::nullopt},
        {"Gym", 0, 5, false, at(2026, 12, 21, 0), std::nullopt},
        {"早起き", 7, 7, true, std::nullopt, std::nullopt},
    };
};

TEST_F(TrayTooltipTest, TitleFirstThenOneLinePerActionInEachLanguage) {
    SetLanguage(Language::Japanese);
    EXPECT_EQ(TrayTooltipText("Plaudex", actions, now),
              "Plaudex\n"
              "散歩 30/100\n"
              "読書 2/10（11:00 まで待ち）\n"
              "Gym 0/5（12/21 00:00 まで待ち）\n"
              "早起き 7/7（一時無効）");
    SetLanguage(Language::English);
    EXPECT_EQ(TrayTooltipText("Plaudex", actions, now),
              "Plaudex\n"
              "散歩 30/100\n"
              "読書 2/10 (held until 11:00)\n"
              "Gym 0/5 (held until 12/21 00:00)\n"
              "早起き 7/7 (paused)");
    // With no actions the title stands alone, without a trailing line break.
    EXPECT_EQ(TrayTooltipText("Plaudex", {}, now), "Plaudex");
}

// How long ago each action was last counted, beside its points and before what holds it.
TEST_F(TrayTooltipTest, EachLineSaysHowLongAgoTheLastCountWas) {
    // The first age is 2 h 0 min 59 s and must read as 2 hours; the other two pair an age with a
    // hold and with a pause to fix their order.
    const std::vector<TooltipAction> counted{
        {"散歩", 30, 100, false, std::nullopt, now - 2 * 3600'000 - 59'000},
        {"読書", 2, 10, false, at(2026, 12, 14, 11), now - 5 * 60'000},
        {"早起き", 7, 7, true, std::nullopt, now - 3 * MSecsPerDay},
    };
    SetLanguage(Language::Japanese);
    EXPECT_EQ(TrayTooltipText("Plaudex", counted, now),
              "Plaudex\n"
              "散歩 30/100、2時間前\n"
              "読書 2/10、5分前（11:00 まで待ち）\n"
              "早起き 7/7、3日前（一時無効）");
    SetLanguage(Language::English);
    EXPECT_EQ(TrayTooltipText("Plaudex", counted, now),
              "Plaudex\n"
              "散歩 30/100, 2 h ago\n"
              "読書 2/10, 5 min ago (held until 11:00)\n"
              "早起き 7/7, 3 d ago (paused)");
}

TEST_F(TrayTooltipTest, TimeAgoRoundsDownToItsUnitAndSaysNothingOfAFutureCount) {
    SetLanguage(Language::English);
    // Pairs sit on both sides of each unit change: 59'999 ms is still "just now" and 60'000 is a
    // minute. Days are the largest unit, so 400 days stay days.
    const struct {
        std::int64_t before;  // how long before now the count was
        const char* text;     // "" when nothing is said
    } cases[] = {
        {0, "just now"},
        {59'999, "just now"},
        {-59'000, "just now"},  // a clock a little ahead on the machine that counted
        {60'000, "1 min ago"},
        {3599'999, "59 min ago"},
        {3600'000, "1 h ago"},
        {MSecsPerDay - 1, "23 h ago"},
        {MSecsPerDay, "1 d ago"},
        {400 * MSecsPerDay, "400 d ago"},
        {-61'000, ""},  // the clock was set back since
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        const std::optional<std::string> text = TimeAgoText(now - c.before, now);
        // An empty optional is compared as "", which is how the table writes that no age is given.
        EXPECT_EQ(text.value_or(""), c.text);
    }
    SetLanguage(Language::Japanese);
    EXPECT_EQ(TimeAgoText(now, now), "たった今");
    EXPECT_EQ(TimeAgoText(now - 45 * 60'000, now), "45分前");
}

TEST(TrayTipCut, CountsUtf16UnitsAndCutsOnlyBetweenCharacters) {
    const std::string emoji = "\xf0\x9f\x8f\x83";  // U+1F3C3, two UTF-16 units
    EXPECT_EQ(Utf16Units("abc"), 3u);
    EXPECT_EQ(Utf16Units("散歩"), 2u);
    EXPECT_EQ(Utf16Units(emoji), 2u);
    // The literal is split because a hex escape takes in all hex digits that follow, and b is one.
    EXPECT_EQ(Utf16Units("a\xff"
                         "b"),
              3u);  // a byte that is not UTF-8 counts one

    struct Case {
        const char* what;
        std::string text;
        std::string expected;
    };
    const std::string exactly127(127, 'x');
    // A cut text keeps at most 126 units and spends the last on the ellipsis. In the third case
    // 100 + 2 + 60 = 162 units, so 24 of the b's remain. In the fourth, 125 + 2 would make 127
    // before the ellipsis, so the emoji is dropped and the result is 126 units long.
    const Case cases[] = {
        {"fits exactly: unchanged", exactly127, exactly127},
        {"one unit over: cut with an ellipsis", exactly127 + "y", std::string(126, 'x') + "\u2026"},
        {"three-byte characters are one unit each",
         std::string(200 / 2, 'a') + std::string("散歩") + std::string(60, 'b'),
         std::string(100, 'a') + "散歩" + std::string(24, 'b') + "\u2026"},
        {"a two-unit character that would straddle the limit goes whole",
         std::string(125, 'x') + emoji + "tail", std::string(125, 'x') + "\u2026"},
        {"a cut just after a line's end drops the bare line break",
         std::string(126, 'x') + "\nnext line", std::string(126, 'x') + "\u2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string cut = CutToUtf16Units(c.text);
        EXPECT_EQ(cut, c.expected);
        // The limit is in UTF-16 units, not bytes: the ellipsis takes three bytes but one unit.
        EXPECT_LE(Utf16Units(cut), kTrayTipUnits);
    }
}

// Ten long Japanese names: what the icon would carry, within the limit and whole.
TEST_F(TrayTooltipTest, AFullTableFitsTheWindowsTipWithoutBrokenCharacters) {
    std::vector<TooltipAction> ten;
    for (int i = 0; i < 10; ++i) {
        // Name, digit and points alone take 13 + 1 + 11 = 25 units, so ten lines far exceed the
        // limit while the first one survives the cut.
        ten.push_back({"とても長い名前のアクション" + std::to_string(i), 1234, 99999, false,
                       at(2026, 12, 15, 0), std::nullopt});
    }
    const std::string full = TrayTooltipText("Plaudex", ten, now);
    const std::string cut = CutToUtf16Units(full);
    EXPECT_GT(Utf16Units(full), kTrayTipUnits);
    EXPECT_LE(Utf16Units(cut), kTrayTipUnits);
    // rfind with position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(cut.rfind("Plaudex\nとても長い名前のアクション0 1234/99999", 0), 0u);
    // U+2026 is three bytes in UTF-8, hence the last three bytes.
    EXPECT_EQ(cut.substr(cut.size() - 3), "\u2026");
    // Every byte of it is whole UTF-8: cutting again changes nothing.
    EXPECT_EQ(CutToUtf16Units(cut), cut);
}

}  // namespace
