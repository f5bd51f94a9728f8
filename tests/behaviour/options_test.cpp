#include <gtest/gtest.h>

#include "behaviour/program_fixture.h"
#include "store/settings.h"

using OptionsTest = ProgramTest;

TEST_F(OptionsTest, TogglesFlipTheSettingAndItsCheckMarkAndSurviveARestart) {
    start();
    choose(WM_RBUTTONDOWN, {"popPointShow"});
    EXPECT_FALSE(Settings->GetNowPointHide());
    EXPECT_FALSE(form->popPointShow->checked());
    choose(WM_RBUTTONDOWN, {"popClickHistory"});
    EXPECT_TRUE(Settings->GetClickHistory());
    EXPECT_TRUE(form->popClickHistory->checked());

    restart();
    choose(WM_RBUTTONDOWN, {""});
    EXPECT_FALSE(lastMenu().find("popPointShow")->checked);
    EXPECT_TRUE(lastMenu().find("popClickHistory")->checked);

    choose(WM_RBUTTONDOWN, {"popPointShow"});
    choose(WM_RBUTTONDOWN, {"popPointShow"});
    EXPECT_FALSE(Settings->GetNowPointHide());
    EXPECT_FALSE(form->popPointShow->checked());
}

TEST_F(OptionsTest, HelpOpensTheFileBesideTheProgramOrSaysWhereItIsMissing) {
    start();
    choose(WM_RBUTTONDOWN, {"Help1"});
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(lastBox().request.kind, MessageBoxRequest::Kind::Simple);
    EXPECT_EQ(lastBox().request.text, "\"" + m_dir.file("plaudex11a.txt") + "\" is nothing.");
    EXPECT_TRUE(backend.openedDocuments.empty());

    writeBytes(m_dir.file("plaudex11a.txt"), "help\n");
    choose(WM_RBUTTONDOWN, {"Help1"});
    EXPECT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(backend.openedDocuments, std::vector<std::string>{m_dir.file("plaudex11a.txt")});
}

TEST_F(OptionsTest, VersionShowsTheVersionTextAndTheRightsNotice) {
    start();
    choose(WM_RBUTTONDOWN, {"Version1"});
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(lastBox().request.kind, MessageBoxRequest::Kind::Simple);
    EXPECT_EQ(lastBox().request.caption, "Plaudexカウンタ");
    EXPECT_EQ(lastBox().request.text,
              "Plaudexカウンタ\r\nplaudex.exe\r\nversion 1.1a\r\n\r\n"
              "Copyright (C) 2005-2006 plaudex developers");
}

TEST_F(OptionsTest, DisabledItemsCannotBeChosen) {
    start();
    choose(WM_RBUTTONDOWN, {"popSortNear"});
    choose(WM_RBUTTONDOWN, {"popRefresh"});
    EXPECT_EQ(backend.problems.size(), 2u);
    EXPECT_TRUE(backend.boxes.empty());
    backend.problems.clear();
}
