#include <gtest/gtest.h>

#include "behaviour/program_fixture.h"

namespace {

// The section of a slot as a user's file might hold it.
std::string slotFile(const std::string& extraSlotKeys) {
    return sjis("[plaudex]\r\nPlaudex04=Walk\r\n[Walk]\r\nPoint=3\r\n" + extraSlotKeys);
}

std::vector<std::string> visibleTopLevel(const HeadlessBackend::ShownMenu& menu) {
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
    choose(WM_LBUTTONDOWN, {""});
    ASSERT_EQ(backend.menus.size(), 1u);
    EXPECT_EQ(lastMenu().menu, "PopupMenu1");
    EXPECT_EQ(lastMenu().at, (TPoint{300, 590}));
    EXPECT_EQ(backend.foregroundCalls, 1);
    EXPECT_EQ(backend.processMessagesCalls, 1);

    choose(WM_RBUTTONDOWN, {""});
    ASSERT_EQ(backend.menus.size(), 2u);
    EXPECT_EQ(lastMenu().menu, "PopupMenu2");

    for (std::intptr_t ignored :
         {WM_MOUSEMOVE, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONUP, WM_RBUTTONDBLCLK,
          WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK}) {
        backend.pressTray(ignored);
    }
    EXPECT_EQ(backend.menus.size(), 2u);
}

TEST_F(TrayMenusTest, SwapItemsOpenTheOtherMenuWhereTheFirstOneOpened) {
    start();
    backend.cursor = {10, 20};
    choose(WM_LBUTTONDOWN, {"RightPopUpMenuOpen1", "LeftPopUpMenuOpen1", ""});
    ASSERT_EQ(backend.menus.size(), 3u);
    EXPECT_EQ(backend.menus[1].menu, "PopupMenu2");
    EXPECT_EQ(backend.menus[2].menu, "PopupMenu1");
    for (const auto& menu : backend.menus) {
        EXPECT_EQ(menu.at, (TPoint{10, 20}));
    }
    EXPECT_EQ(backend.cursorReads, 1);
}

TEST_F(TrayMenusTest, WithNoSlotOnlyTheFixedItemsShow) {
    start();
    choose(WM_LBUTTONDOWN, {""});
    EXPECT_EQ(visibleTopLevel(lastMenu()),
              (std::vector<std::string>{"N7", "RightPopUpMenuOpen1", "N3", "X1"}));
    EXPECT_EQ(lastMenu().find("RightPopUpMenuOpen1")->caption,
              "右のポップアップメニューを表示(&R)");
    EXPECT_EQ(lastMenu().find("X1")->caption, "終了(&X)");

    choose(WM_RBUTTONDOWN, {""});
    const auto& menu = lastMenu();
    EXPECT_EQ(visibleTopLevel(menu),
              (std::vector<std::string>{"popUndo", "N4", "N16", "N6", "N5", "N15", "N17", "N2",
                                        "popReport", "Help1", "Version1", "N1",
                                        "LeftPopUpMenuOpen1", "N11", "Exit1"}));
    for (int n = 0; n < 10; ++n) {
        const std::string two = "0" + std::to_string(n);
        EXPECT_FALSE(menu.find("popUndo" + two)->visible);
        EXPECT_FALSE(menu.find("popEnabled" + two)->visible);
        EXPECT_EQ(menu.find("popResist" + two)->caption, "&" + std::to_string(n) + ": ");
    }
    EXPECT_FALSE(menu.find("N6")->enabled);
    EXPECT_FALSE(menu.find("popRefresh")->enabled);
    EXPECT_TRUE(menu.find("popPointShow")->checked);
    EXPECT_FALSE(menu.find("popClickHistory")->checked);
    EXPECT_EQ(menu.find("N4")->caption, "一時無効(&F)");
    EXPECT_EQ(menu.find("Help1")->caption, "ヘルプ(&H)");
    EXPECT_EQ(menu.find("Version1")->caption, "バージョン(&V)");
}

TEST_F(TrayMenusTest, ARegisteredSlotShowsItsCaptionsAndFollowsItsPointAfterAnEdit) {
    writeBytes(iniPath(), slotFile("Cycle=0\r\n"));
    start();
    choose(WM_LBUTTONDOWN, {""});
    EXPECT_EQ(lastMenu().find("popPlaudex04")->caption, "&4: Walk　3点");
    EXPECT_TRUE(lastMenu().find("popPlaudex04")->enabled);
    choose(WM_RBUTTONDOWN, {""});
    EXPECT_EQ(lastMenu().find("popUndo04")->caption, "&4: Walk");
    EXPECT_EQ(lastMenu().find("popEnabled04")->caption, "&4: Walk");
    EXPECT_EQ(lastMenu().find("popResist04")->caption, "&4: Walk");

    openForm(4);
    form->udnPoint->setPosition(7);
    app->invokeGuarded([&] { form->btnOK->Click(); });
    choose(WM_LBUTTONDOWN, {""});
    EXPECT_EQ(lastMenu().find("popPlaudex04")->caption, "&4: Walk　7点");
}

TEST_F(TrayMenusTest, ClosedCycleDisablesCountAndPauseDisablesBoth) {
    writeBytes(iniPath(), slotFile("Cycle=24\r\n"));  // daily, periodic
    start();
    count(4);
    choose(WM_LBUTTONDOWN, {""});
    EXPECT_FALSE(lastMenu().find("popPlaudex04")->enabled);
    choose(WM_RBUTTONDOWN, {""});
    EXPECT_TRUE(lastMenu().find("popUndo04")->enabled);

    choose(WM_RBUTTONDOWN, {"popEnabled04"});
    choose(WM_RBUTTONDOWN, {""});
    EXPECT_TRUE(lastMenu().find("popUndo04")->visible);
    EXPECT_FALSE(lastMenu().find("popUndo04")->enabled);
    EXPECT_FALSE(lastMenu().find("popEnabled04")->enabled);
    // A new day opens the gate, but the pause holds.
    clock.set({2006, 8, 19, 0, 0, 0, 0});
    choose(WM_LBUTTONDOWN, {""});
    EXPECT_TRUE(lastMenu().find("popPlaudex04")->visible);
    EXPECT_FALSE(lastMenu().find("popPlaudex04")->enabled);
}

TEST_F(TrayMenusTest, AnUnreadableStampNeitherBreaksTheMenusNorExit) {
    writeBytes(iniPath(), slotFile("Cycle=24\r\nLastPointUpDateTime=yesterday\r\nNowPoint=2\r\n"));
    testing::internal::CaptureStderr();
    start();
    choose(WM_LBUTTONDOWN, {""});
    choose(WM_RBUTTONDOWN, {""});
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(backend.boxes.empty());
    EXPECT_TRUE(lastMenu().find("popUndo04")->visible);
    EXPECT_FALSE(lastMenu().find("popUndo04")->enabled);  // like no stamp: nothing to undo
    EXPECT_TRUE(backend.menus[0].find("popPlaudex04")->enabled);
    // Reported once, however often the menus open.
    const auto first = reported.find("yesterday");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(reported.find("yesterday", first + 1), std::string::npos);

    // The next count overwrites the bad stamp.
    count(4);
    EXPECT_EQ(SlotTable[4].LastPointUpDateTime, "2006/08/18 09:05:03");
    EXPECT_TRUE(exitProgram());
}

TEST_F(TrayMenusTest, APressWhileTheMenuIsOpenClosesItAndChoosesNothing) {
    writeBytes(iniPath(), slotFile(""));
    start();
    // The second press lands while the count menu is open on the first slot's item.
    backend.whileMenuOpen = [&] { backend.pressTray(WM_LBUTTONDOWN); };
    choose(WM_LBUTTONDOWN, {"popPlaudex04"});
    EXPECT_EQ(backend.menus.size(), 1u);
    EXPECT_EQ(backend.popupCloses, 1);
    EXPECT_EQ(SlotTable[4].NowPoint, 0);
    EXPECT_EQ(Settings->GetAllClickCounter(), 0);

    // The next press is an ordinary one again.
    count(4);
    EXPECT_EQ(SlotTable[4].NowPoint, 3);
}

TEST_F(TrayMenusTest, ACloseRequestDuringAPressIsTakenOnceAfterIt) {
    writeBytes(iniPath(), slotFile(""));
    start();
    backend.whileMenuOpen = [&] {
        app->RequestClose(TApplication::CloseSource::System);
        app->RequestClose(TApplication::CloseSource::System);
        // Nothing has been torn down under the open menu.
        EXPECT_NE(Settings, nullptr);
        EXPECT_FALSE(backend.quitRequested);
    };
    choose(WM_LBUTTONDOWN, {"popPlaudex04"});
    EXPECT_EQ(backend.modalCancels, 1);
    EXPECT_TRUE(backend.quitRequested);
    EXPECT_EQ(Settings, nullptr);
    EXPECT_EQ(backend.trayRemoves, 1);
    EXPECT_EQ(app->exitCode(), 0);
    EXPECT_NE(ini().find("LastExitDateTime=2006/08/18 09:05:03\r\n"), std::string::npos);
}

// A command chosen in a menu that the tray host draws (its message may come at any
// moment, twice, or for an item the program no longer offers) runs only as a press
// would: once the menus are refreshed, for an item they offer, and never inside
// another press.
TEST_F(TrayMenusTest, AHostsChoiceRunsOnlyForAnItemTheRefreshedMenusOffer) {
    writeBytes(iniPath(), slotFile("Cycle=24\r\n"));  // daily
    start();
    const auto hostChooses = [&](TMenuItem* item) {
        TMessage message;
        message.Msg = WM_TRAYMENUCHOICE;
        message.LParam = reinterpret_cast<std::intptr_t>(item);
        Application->invokeGuarded([&] { form->Dispatch(message); });
    };

    // Twice, with no popup between: the second finds the day's count taken.
    hostChooses(form->popPlaudex[4]);
    hostChooses(form->popPlaudex[4]);
    EXPECT_EQ(SlotTable[4].NowPoint, 3);
    EXPECT_EQ(Settings->GetAllClickCounter(), 1);

    // Inside a press whose menu is open: nothing.
    clock.set({2006, 8, 19, 9, 0, 0, 0});
    backend.whileMenuOpen = [&] { hostChooses(form->popPlaudex[4]); };
    choose(WM_LBUTTONDOWN, {""});
    backend.whileMenuOpen = nullptr;
    EXPECT_EQ(SlotTable[4].NowPoint, 3);

    // A paused slot: its count item is disabled by the refresh, whatever the host
    // still shows; an unregistered slot's item is hidden.
    hostChooses(form->popEnabled[4]);
    hostChooses(form->popPlaudex[4]);
    hostChooses(form->popPlaudex[2]);
    EXPECT_EQ(SlotTable[4].NowPoint, 3);
    EXPECT_EQ(Settings->GetAllClickCounter(), 1);
    EXPECT_TRUE(backend.problems.empty());
}
