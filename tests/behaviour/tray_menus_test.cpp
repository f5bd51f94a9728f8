#include <gtest/gtest.h>

#include "behaviour/program_fixture.h"

namespace {

// The section of a slot as a user's file might hold it.
std::string slotFile(const std::string& extraSlotKeys) {
    return sjis("[plaudex]\r\nPlaudex04=Walk\r\n[Walk]\r\nPoint=3\r\n" + extraSlotKeys);
}

std::vector<std::string> visibleTopLevel(const ProgramTest::MenuView& menu) {
    std::vector<std::string> names;
    for (const auto& item : menu.items) {
        if (item.depth == 0 && item.visible) {
            names.push_back(item.name);
        }
    }
    return names;
}

}  // namespace

using TrayMenusTest = ProgramTest;

TEST_F(TrayMenusTest, PressesOpenTheirMenuAtTheCursorAndOtherMouseMessagesNothing) {
    start();
    backend.cursor = {300, 590};
    choose(TrayPress::Left, {""});
    ASSERT_EQ(backend.menus.size(), 1u);
    EXPECT_EQ(lastMenu().menu, "countMenu");
    EXPECT_EQ(lastMenu().at, (ScreenPoint{300, 590}));
    EXPECT_EQ(backend.foregroundCalls, 1);
    EXPECT_EQ(backend.processMessagesCalls, 1);

    choose(TrayPress::Right, {""});
    ASSERT_EQ(backend.menus.size(), 2u);
    EXPECT_EQ(lastMenu().menu, "manageMenu");

    for (TrayPress ignored : {TrayPress::Middle}) {
        backend.pressTray(ignored);
    }
    EXPECT_EQ(backend.menus.size(), 2u);
}

TEST_F(TrayMenusTest, SwapItemsOpenTheOtherMenuWhereTheFirstOneOpened) {
    start();
    backend.cursor = {10, 20};
    choose(TrayPress::Left, {"openManageMenuItem", "openCountMenuItem", ""});
    ASSERT_EQ(backend.menus.size(), 3u);
    EXPECT_EQ(menus()[1].menu, "manageMenu");
    EXPECT_EQ(menus()[2].menu, "countMenu");
    for (const auto& menu : backend.menus) {
        EXPECT_EQ(menu.at, (ScreenPoint{10, 20}));
    }
    EXPECT_EQ(backend.cursorReads, 1);
}

TEST_F(TrayMenusTest, WithNoSlotOnlyTheFixedItemsShow) {
    start();
    choose(TrayPress::Left, {""});
    // With nothing registered, the count menu says where to begin.
    EXPECT_EQ(
        visibleTopLevel(lastMenu()),
        (std::vector<std::string>{"registerFirstItem", "countItemsSeparator", "openManageMenuItem",
                                  "countExitSeparator", "countExitItem"}));
    EXPECT_EQ(lastMenu().find("openManageMenuItem")->caption, "右のポップアップメニューを表示(&R)");
    EXPECT_EQ(lastMenu().find("countExitItem")->caption, "終了(&X)");

    choose(TrayPress::Right, {""});
    const auto& menu = lastMenu();
    EXPECT_EQ(visibleTopLevel(menu),
              (std::vector<std::string>{
                  "undoMenu", "pauseMenu", "sortSeparator", "sortMenu", "registerMenu",
                  "optionsSeparator", "optionsMenu", "restoreMenu", "reportSeparator", "reportItem",
                  "helpItem", "versionItem", "openCountMenuSeparator", "openCountMenuItem",
                  "manageExitSeparator", "manageExitItem"}));
    for (int n = 0; n < 10; ++n) {
        const std::string digit = std::to_string(n);
        EXPECT_FALSE(menu.find("undoItem" + digit)->visible);
        EXPECT_FALSE(menu.find("pauseItem" + digit)->visible);
        EXPECT_EQ(menu.find("registerItem" + digit)->caption, "&" + std::to_string(n) + ": ");
    }
    EXPECT_FALSE(menu.find("sortMenu")->enabled);
    EXPECT_FALSE(menu.find("refreshItem")->enabled);
    EXPECT_TRUE(menu.find("showCountStatusItem")->checked);
    EXPECT_FALSE(menu.find("clickHistoryItem")->checked);
    EXPECT_EQ(menu.find("pauseMenu")->caption, "一時無効(&F)");
    EXPECT_EQ(menu.find("helpItem")->caption, "ヘルプ(&H)");
    EXPECT_EQ(menu.find("versionItem")->caption, "バージョン(&V)");
}

TEST_F(TrayMenusTest, ARegisteredSlotShowsItsCaptionsAndFollowsItsPointAfterAnEdit) {
    writeBytes(iniPath(), slotFile("Cycle=0\r\n"));
    start();
    choose(TrayPress::Left, {""});
    EXPECT_EQ(lastMenu().find("countItem4")->caption, "&4: Walk　3点");
    EXPECT_TRUE(lastMenu().find("countItem4")->enabled);
    choose(TrayPress::Right, {""});
    EXPECT_EQ(lastMenu().find("undoItem4")->caption, "&4: Walk");
    EXPECT_EQ(lastMenu().find("pauseItem4")->caption, "&4: Walk");
    EXPECT_EQ(lastMenu().find("registerItem4")->caption, "&4: Walk");

    openForm(4);
    form.pointsPerCountSpin->setPosition(7);
    press(form.okButton);
    choose(TrayPress::Left, {""});
    EXPECT_EQ(lastMenu().find("countItem4")->caption, "&4: Walk　7点");
}

TEST_F(TrayMenusTest, ClosedCycleDisablesCountAndPauseDisablesBoth) {
    writeBytes(iniPath(), slotFile("Cycle=24\r\n"));  // daily, periodic
    start();
    count(4);
    choose(TrayPress::Left, {""});
    EXPECT_FALSE(lastMenu().find("countItem4")->enabled);
    choose(TrayPress::Right, {""});
    EXPECT_TRUE(lastMenu().find("undoItem4")->enabled);

    choose(TrayPress::Right, {"pauseItem4"});
    choose(TrayPress::Right, {""});
    EXPECT_TRUE(lastMenu().find("undoItem4")->visible);
    EXPECT_FALSE(lastMenu().find("undoItem4")->enabled);
    EXPECT_FALSE(lastMenu().find("pauseItem4")->enabled);
    // A new day opens the gate, but the pause holds.
    clock.set({2006, 8, 19, 0, 0, 0, 0});
    choose(TrayPress::Left, {""});
    EXPECT_TRUE(lastMenu().find("countItem4")->visible);
    EXPECT_FALSE(lastMenu().find("countItem4")->enabled);
}

TEST_F(TrayMenusTest, AnUnreadableStampNeitherBreaksTheMenusNorExit) {
    writeBytes(iniPath(), slotFile("Cycle=24\r\nLastPointUpDateTime=yesterday\r\nNowPoint=2\r\n"));
    testing::internal::CaptureStderr();
    start();
    choose(TrayPress::Left, {""});
    choose(TrayPress::Right, {""});
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(backend.boxes.empty());
    EXPECT_TRUE(lastMenu().find("undoItem4")->visible);
    EXPECT_FALSE(lastMenu().find("undoItem4")->enabled);  // like no stamp: nothing to undo
    EXPECT_TRUE(menus()[0].find("countItem4")->enabled);
    // Reported once, however often the menus open.
    const auto first = reported.find("yesterday");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(reported.find("yesterday", first + 1), std::string::npos);

    // The next count overwrites the bad stamp.
    count(4);
    EXPECT_EQ(slot(4).lastCount, "2006/08/18 09:05:03");
    EXPECT_TRUE(exitProgram());
}

TEST_F(TrayMenusTest, APressWhileTheMenuIsOpenClosesItAndChoosesNothing) {
    writeBytes(iniPath(), slotFile(""));
    start();
    // The second press lands while the count menu is open on the first slot's item.
    backend.whileMenuOpen = [&] { backend.pressTray(TrayPress::Left); };
    choose(TrayPress::Left, {"countItem4"});
    EXPECT_EQ(backend.menus.size(), 1u);
    EXPECT_EQ(backend.popupCloses, 1);
    EXPECT_EQ(slot(4).nowPoint, 0);
    EXPECT_EQ(settings().allClickCounter, 0);

    // The next press is an ordinary one again.
    count(4);
    EXPECT_EQ(slot(4).nowPoint, 3);
}

TEST_F(TrayMenusTest, ACloseRequestDuringAPressIsTakenOnceAfterIt) {
    writeBytes(iniPath(), slotFile(""));
    start();
    backend.whileMenuOpen = [&] {
        systemClose();
        systemClose();
        // Nothing has been torn down under the open menu.
        EXPECT_TRUE(running());
        EXPECT_FALSE(backend.quitRequested);
    };
    choose(TrayPress::Left, {"countItem4"});
    EXPECT_EQ(backend.modalCancels, 1);
    EXPECT_TRUE(backend.quitRequested);
    EXPECT_FALSE(running());
    EXPECT_EQ(backend.trayRemoves, 1);
    EXPECT_EQ(exitCode(), 0);
    EXPECT_NE(ini().find("LastExitDateTime=2006/08/18 09:05:03\r\n"), std::string::npos);
}

// A command chosen in a menu that the tray host draws (its message may come at any
// moment, twice, or for an item the program no longer offers) runs only as a press
// would: once the menus are refreshed, for an item they offer, and never inside
// another press.
TEST_F(TrayMenusTest, AHostsChoiceRunsOnlyForAnItemTheRefreshedMenusOffer) {
    writeBytes(iniPath(), slotFile("Cycle=24\r\n"));  // daily
    start();
    // Twice, with no popup between: the second finds the day's count taken.
    hostChooses("countItem4");
    hostChooses("countItem4");
    EXPECT_EQ(slot(4).nowPoint, 3);
    EXPECT_EQ(settings().allClickCounter, 1);

    // Inside a press whose menu is open: nothing.
    clock.set({2006, 8, 19, 9, 0, 0, 0});
    backend.whileMenuOpen = [&] { hostChooses("countItem4"); };
    choose(TrayPress::Left, {""});
    backend.whileMenuOpen = nullptr;
    EXPECT_EQ(slot(4).nowPoint, 3);

    // A paused slot: its count item is disabled by the refresh, whatever the host
    // still shows; an unregistered slot's item is hidden.
    hostChooses("pauseItem4");
    hostChooses("countItem4");
    hostChooses("countItem2");
    EXPECT_EQ(slot(4).nowPoint, 3);
    EXPECT_EQ(settings().allClickCounter, 1);
    EXPECT_TRUE(backend.problems.empty());
}
