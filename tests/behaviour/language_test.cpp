#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "behaviour/program_fixture.h"

namespace {

struct WrittenFiles {
    std::string ini;
    std::string log;
};

}  // namespace

class LanguageTest : public ProgramTest {
protected:
    void click(TButton* button) {
        app->invokeGuarded([&] { button->Click(); });
    }
    // The user's day: history on, slot 2 registered through the form with no goal
    // message, counted to the goal (Yes resets), counted again, undone, then the
    // form's Reset and Delete. Every file the program writes along the way is kept.
    WrittenFiles userDay() {
        start();
        choose(WM_RBUTTONDOWN, {"popClickHistory"});
        openForm(2);
        form->edtPlaudex->setText("Walk");
        form->udnPoint->setPosition(5);
        form->udnGoal->setPosition(10);
        click(form->btnOK);
        count(2);
        backend.boxAnswers.push_back(mrYes);
        count(2);
        count(2);
        choose(WM_RBUTTONDOWN, {"popUndo02"});
        count(2);
        openForm(2);
        click(form->btnReset);
        openForm(3);
        form->edtPlaudex->setText("Read");
        form->edtGoalMessage->setText("本を一冊");
        click(form->btnOK);
        openForm(3);
        click(form->btnDel);
        EXPECT_TRUE(exitProgram());
        return {ini(), log()};
    }
};

TEST_F(LanguageTest, MenusOfAnEnglishSystemAreEnglishWithTheirOwnAccessKeys) {
    speak(Language::English);
    writeBytes(iniPath(), "[plaudex]\r\nPlaudex02=Walk\r\n[Walk]\r\nPoint=5\r\nGoal=10\r\n");
    start();
    choose(WM_LBUTTONDOWN, {""});
    const HeadlessBackend::ShownMenu& countMenu = lastMenu();
    EXPECT_EQ(countMenu.find("popPlaudex02")->caption, "&2: Walk  5 pt");
    EXPECT_EQ(countMenu.find("RightPopUpMenuOpen1")->caption, "&Management menu");
    EXPECT_EQ(countMenu.find("X1")->caption, "E&xit");

    choose(WM_RBUTTONDOWN, {""});
    const HeadlessBackend::ShownMenu& management = lastMenu();
    const std::pair<const char*, const char*> expected[] = {
        {"popUndo", "&Undo count"},
        {"N4", "&Pause"},
        {"N5", "&Register, edit, delete"},
        {"N17", "&Options"},
        {"popClickHistory", "&Log the click history"},
        {"popReport", "View his&tory"},
        {"Help1", "&Help"},
        {"Version1", "&Version"},
        {"LeftPopUpMenuOpen1", "&Count menu"},
        {"Exit1", "E&xit"},
        // The slot items keep their digit keys.
        {"popUndo02", "&2: Walk"},
    };
    for (const auto& [name, caption] : expected) {
        SCOPED_TRACE(name);
        ASSERT_NE(management.find(name), nullptr);
        EXPECT_EQ(management.find(name)->caption, caption);
    }
    // An access key is one letter per submenu: two items with the same key would leave
    // the second unreachable by keyboard.
    std::vector<std::string> parents{""};
    std::set<std::pair<std::string, char>> keys;
    for (const auto& item : management.items) {
        parents.resize(item.depth + 1);
        parents.push_back(item.name);
        const auto amp = item.caption.find('&');
        if (amp == std::string::npos || amp + 1 >= item.caption.size() ||
            std::isdigit(static_cast<unsigned char>(item.caption[amp + 1]))) {
            continue;
        }
        const char key = static_cast<char>(std::tolower(item.caption[amp + 1]));
        EXPECT_TRUE(keys.emplace(parents[item.depth], key).second)
            << item.name << ": another item of its menu has the key " << key;
    }
}

TEST_F(LanguageTest, GoalQuestionOfAnEnglishSystemIsEnglishAndNoStillOpensTheForm) {
    speak(Language::English);
    writeBytes(iniPath(),
               "[plaudex]\r\nPlaudex02=Walk\r\n[Walk]\r\nGoalMessage=\r\nPoint=5\r\nGoal=5\r\n");
    start();
    backend.boxAnswers.push_back(mrNo);
    count(2);
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(lastBox().request.caption, "Plaudex Counter");
    EXPECT_EQ(lastBox().request.text,
              "Why not treat yourself to a reward now and then?\r\n(Walk)\r\n\r\n"
              "Reset the counter? To set the action up again without resetting, choose No.");
    EXPECT_TRUE(backend.formShowing);
    EXPECT_EQ(form->caption(), "2 : Walk");
}

TEST_F(LanguageTest, FormOfAnEnglishSystemHasEnglishCaptionsInTheSamePlaces) {
    speak(Language::English);
    start();
    openForm(0);
    const std::pair<TControl*, const char*> expected[] = {
        {form->Edit1, "Action"},           {form->Edit2, "Message"},
        {form->GroupBox1, "Cycle"},        {form->rbnCycleNone, "None"},
        {form->GroupBox3, "Cycle type"},   {form->rbnCycleType, "Calendar"},
        {form->rbnPassageType, "Elapsed"}, {form->GroupBox2, "Goal is reached"},
        {form->rbnEqualOver, "At (>=)"},   {form->rbnOver, "Over (>)"},
        {form->GroupBox4, "Count status"},
    };
    for (const auto& [control, caption] : expected) {
        SCOPED_TRACE(control->name());
        std::string shown;
        if (const auto* edit = dynamic_cast<TEdit*>(control)) {
            shown = edit->text();
        } else if (const auto* box = dynamic_cast<TGroupBox*>(control)) {
            shown = box->caption();
        } else if (const auto* radio = dynamic_cast<TRadioButton*>(control)) {
            shown = radio->caption();
        }
        EXPECT_EQ(shown, caption);
    }
    EXPECT_EQ(form->btnDel->caption(), "&Delete");

    form->edtPlaudex->setText("a]b");
    click(form->btnOK);
    EXPECT_EQ(lastBox().request.text, "The action name cannot hold \"]\".");
    EXPECT_EQ(lastBox().request.caption, "Plaudex Counter");
}

TEST_F(LanguageTest, HelpOfAnEnglishSystemOpensTheEnglishText) {
    speak(Language::English);
    start();
    choose(WM_RBUTTONDOWN, {"Help1"});
    EXPECT_EQ(lastBox().request.text,
              "\"" + m_dir.file("plaudex-help-en.txt") + "\" was not found.");
    writeBytes(m_dir.file("plaudex11a.txt"), "ja");
    writeBytes(m_dir.file("plaudex-help-en.txt"), "en");
    choose(WM_RBUTTONDOWN, {"Help1"});
    EXPECT_EQ(backend.openedDocuments, std::vector<std::string>{m_dir.file("plaudex-help-en.txt")});
}

TEST_F(LanguageTest, FilesWrittenByTheSameStepsAreTheSameBytesInBothLanguages) {
    const WrittenFiles japanese = userDay();
    ASSERT_FALSE(japanese.log.empty());
    // The messages the log and the INI hold are the program's own, in both languages.
    EXPECT_NE(japanese.log.find(sjis("リセットしました。")), std::string::npos);
    EXPECT_NE(japanese.log.find(sjis("登録・修正しました。")), std::string::npos);

    // A new process on an English system, on a clean folder.
    form.reset();
    app = std::make_unique<TApplication>(backend);
    std::filesystem::remove(iniPath());
    std::filesystem::remove(logPath());
    speak(Language::English);
    const WrittenFiles english = userDay();
    EXPECT_EQ(english.ini, japanese.ini);
    EXPECT_EQ(english.log, japanese.log);
}
