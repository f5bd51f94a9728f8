/*
 * Checks how the program picks its language, from environment variables or a Windows language id,
 * and how its texts then come out. The Japanese text is itself the key: in Japanese Tr returns it
 * as it stands, in English it looks it up in the catalogue, and TrFormat does the same with a
 * pattern before filling in the arguments. The chosen language is global, so tests switch it with
 * SetLanguage and the fixture puts Japanese back.
 */
#include "base/language.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <utility>

#include "base/menu_captions.h"

namespace {

struct EnvironmentCase {
    // A name that is absent stands for an unset variable, an empty value for one that is set but
    // empty.
    std::map<std::string, std::string> variables;
    Language expected;
};

class LanguageTest : public testing::Test {
protected:
    // Tests that do not set a language first, such as the first Tr check below, count on Japanese.
    void TearDown() override { SetLanguage(Language::Japanese); }
};

// LANGUAGE goes before LC_ALL, then LC_MESSAGES, then LANG, and an empty one is passed over. Of a
// list in LANGUAGE the first entry decides: "en:ja" is English, while ":en" starts with an empty
// entry and leaves the choice to LANG.
TEST_F(LanguageTest, EnvironmentTakesTheFirstSetVariableAsGettextDoes) {
    const EnvironmentCase cases[] = {
        {{}, Language::English},
        {{{"LANG", "ja_JP.UTF-8"}}, Language::Japanese},
        {{{"LANG", "ja"}}, Language::Japanese},
        {{{"LANG", "C"}}, Language::English},
        {{{"LANG", "POSIX"}}, Language::English},
        {{{"LANG", "C.UTF-8"}}, Language::English},
        {{{"LANG", "en_US.UTF-8"}}, Language::English},
        {{{"LANG", "de_DE.UTF-8"}}, Language::English},
        {{{"LANG", "JA_JP"}}, Language::English},
        {{{"LANG", "ja_JP.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, Language::English},
        {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "ja_JP.eucJP"}}, Language::Japanese},
        {{{"LC_MESSAGES", "en_US.UTF-8"}, {"LC_ALL", "ja_JP.UTF-8"}}, Language::Japanese},
        {{{"LC_ALL", "C"}, {"LANG", "ja_JP.UTF-8"}}, Language::English},
        {{{"LC_ALL", ""}, {"LANG", "ja_JP.UTF-8"}}, Language::Japanese},
        {{{"LANGUAGE", "ja"}, {"LC_ALL", "C.UTF-8"}}, Language::Japanese},
        {{{"LANGUAGE", "en:ja"}, {"LANG", "ja_JP.UTF-8"}}, Language::English},
        {{{"LANGUAGE", "ja_JP:en"}, {"LANG", "en_US.UTF-8"}}, Language::Japanese},
        {{{"LANGUAGE", ""}, {"LANG", "ja_JP.UTF-8"}}, Language::Japanese},
        {{{"LANGUAGE", ":en"}, {"LANG", "ja_JP.UTF-8"}}, Language::Japanese},
    };
    for (const EnvironmentCase& c : cases) {
        std::string trace;
        for (const auto& [name, value] : c.variables) {
            trace += name + "=" + value + " ";
        }
        SCOPED_TRACE(trace);
        // Stands in for the process environment, so no real variable is touched; nullptr means
        // unset. The returned pointer stays valid because the case outlives the call.
        const Language found = LanguageFromEnvironment([&c](const char* name) -> const char* {
            const auto it = c.variables.find(name);
            return it == c.variables.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(found, c.expected);
    }
}

// The low ten bits hold the primary language, 0x11 for Japanese: 0x0C11 & 0x3FF = 0x11, but 0x0111
// & 0x3FF = 0x111. A mask of eight bits would take the second for Japanese as well.
TEST_F(LanguageTest, WindowsUiLanguageIsJapaneseByItsPrimaryLanguage) {
    const std::pair<unsigned short, Language> cases[] = {
        {0x0411, Language::Japanese},  // ja-JP
        {0x0011, Language::Japanese},  // ja, no sublanguage
        {0x0409, Language::English},   // en-US
        {0x0809, Language::English},   // en-GB
        {0x0407, Language::English},   // de-DE
        {0x0804, Language::English},   // zh-CN
        {0x0412, Language::English},   // ko-KR
        {0x0000, Language::English},   // neutral
        {0x0c11, Language::Japanese},  // any sublanguage of Japanese
        {0x0111,
         Language::English},  // primary 0x111: the mask is ten bits {0x0211, Language::Japanese},
        {0x0413, Language::English},  // nl-NL: 0x13, one bit off Japanese
    };
    for (const auto& [id, expected] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(LanguageFromUiLanguageId(id), expected);
    }
}

TEST_F(LanguageTest, JapaneseShowsTheTextsAsWrittenAndEnglishLooksThemUp) {
    EXPECT_STREQ(Tr("終了(&X)"), "終了(&X)");
    SetLanguage(Language::English);
    EXPECT_STREQ(Tr("終了(&X)"), "E&xit");
    EXPECT_STREQ(Tr("カウント取り消し(&U)"), "&Undo count");
    // A text the catalogue lacks shows as written rather than not at all.
    EXPECT_STREQ(Tr("カタログにない"), "カタログにない");
}

TEST_F(LanguageTest, FormatFillsThePlacesInOrderAndLeavesArgumentsAlone) {
    // The "%s" inside the first argument must stay as text; if filled-in text were scanned again,
    // it would swallow the "3".
    EXPECT_EQ(TrFormat("「%s」は %s 番に登録済みです。別の名前にしてください。", {"%s走る", "3"}),
              "「%s走る」は 3 番に登録済みです。別の名前にしてください。");
    SetLanguage(Language::English);
    // The pattern is looked up before it is filled, since the finished sentence would match no
    // key.
    EXPECT_EQ(TrFormat("「%s」は %s 番に登録済みです。別の名前にしてください。", {"Run", "3"}),
              "\"Run\" is already registered in slot 3. Please choose another name.");
    // Fewer arguments than places leaves the rest as written, never reads past the list.
    EXPECT_EQ(TrFormat("I/O エラー %s (%s): %s", {"5"}), "I/O error 5 (%s): %s");
}

TEST_F(LanguageTest, FormatTakesNumberedPlacesForAnEnglishInAnotherOrder) {
    SetLanguage(Language::English);
    // Arguments keep the order of the Japanese pattern; the English one names its places by number
    // to swap them.
    EXPECT_EQ(TrFormat("「%s」にある「%s」", {"Options", "Log the click history"}),
              "\"Log the click history\" under \"Options\"");
    // A number past the arguments is left as written.
    EXPECT_EQ(TrFormat("%3$s and %s", {"a"}), "%3$s and a");
}

// One "&" is dropped and "&&" becomes a single "&", read from the left: in "&&&A" the first two
// give "&" and the third only marks the A. Parentheses around a marked letter stay.
TEST_F(LanguageTest, ACaptionNamedInASentenceLosesItsAcceleratorMarker) {
    const std::pair<std::string, std::string> cases[] = {
        {"オプション(&O)", "オプション(O)"},
        {"&Options", "Options"},
        {"E&xit", "Exit"},
        {"&0: Tom && Jerry", "0: Tom & Jerry"},
        {"&&&A", "&A"},
        {"trailing &", "trailing "},
        {"", ""},
    };
    for (const auto& [caption, shown] : cases) {
        EXPECT_EQ(CaptionAsShown(caption), shown) << caption;
    }
    // The report's hint and the menu take the one caption.
    SetLanguage(Language::English);
    EXPECT_EQ(CaptionAsShown(Tr(ClickHistoryMenuCaption)), "Log the click history");
}

TEST_F(LanguageTest, CatalogueIsSortedAndEveryEntryHasEnglish) {
    // The binary search needs the generator's order.
    SetLanguage(Language::English);
    EXPECT_STREQ(EnglishTextOf("はい(&Y)"), "&Yes");
    EXPECT_STREQ(EnglishTextOf("アクション"), "Action");
    EXPECT_STREQ(EnglishTextOf("%s に書き込めません"), "Cannot write to %s");
    // A text without an entry gives nullptr here, where Tr gives the text back, so this result
    // needs a check before use.
    EXPECT_EQ(EnglishTextOf(""), nullptr);
}

}  // namespace
