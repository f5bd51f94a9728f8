/*
 * Runs the program on an English system and checks menus, message boxes, form and help, then shows
 * that the language does not reach the files. The display tests call speak() before start() and
 * read the captions from the recorded menus, boxes and form. For the files, userDay() plays the
 * same steps in Japanese and in English, each on an empty folder, and the resulting INI and log
 * must be equal byte for byte. Between the two runs a new process is set up and the first run's
 * files are removed.
 */
#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "behaviour/program_fixture.h"

namespace {

// The raw bytes of both files after one userDay(), kept in memory because the next run needs an
// empty folder.
struct WrittenFiles {
    std::string ini;
    std::string log;
};

}  // namespace

class LanguageTest : public ProgramTest {
protected:
    // The user's day: history on, slot 2 registered through the form with no goal
    // message, counted to the goal (Yes resets), counted again, undone, then the
    // form's Reset and Delete. Every file the program writes along the way is kept.
    WrittenFiles userDay() {
        start();
        choose(TrayPress::Right, {"clickHistoryItem"});
        openForm(2);
        form.nameEdit->setText("Walk");
        form.pointsPerCountSpin->setPosition(5);
        form.goalSpin->setPosition(10);
        press(form.okButton);
        count(2);
        // One answer is enough, as only the next count reaches the goal. The points go 5, 10 and
        // back to 0 by the reset, 5, 0 by the undo, then 5 again for the form's Reset.
        backend.boxAnswers.push_back(BoxAnswer::Yes);
        count(2);
        count(2);
        choose(TrayPress::Right, {"undoItem2"});
        count(2);
        openForm(2);
        press(form.resetButton);
        openForm(3);
        form.nameEdit->setText("Read");
        form.goalMessageEdit->setText("本を一冊");
        press(form.okButton);
        openForm(3);
        press(form.deleteButton);
        // Exit saves, so the files are read only after it. EXPECT is used because ASSERT returns
        // without a value, which a function with a result does not allow.
        EXPECT_TRUE(exitProgram());
        return {ini(), log()};
    }
};

TEST_F(LanguageTest, MenusOfAnEnglishSystemAreEnglishWithTheirOwnAccessKeys) {
    speak(Language::English);
    writeBytes(iniPath(), "[plaudex]\r\nPlaudex02=Walk\r\n[Walk]\r\nPoint=5\r\nGoal=10\r\n");
    start();
    choose(TrayPress::Left, {""});
    const MenuView& countMenu = lastMenu();
    EXPECT_EQ(countMenu.find("countItem2")->caption, "&2: Walk  5 pt");
    EXPECT_EQ(countMenu.find("openManageMenuItem")->caption, "&Management menu");
    EXPECT_EQ(countMenu.find("countExitItem")->caption, "E&xit");

    choose(TrayPress::Right, {""});
    const MenuView& management = lastMenu();
    const std::pair<const char*, const char*> expected[] = {
        {"undoMenu", "&Undo count"},
        {"pauseMenu", "&Pause"},
        {"registerMenu", "&Register, edit, delete"},
        {"optionsMenu", "&Options"},
        {"clickHistoryItem", "&Log the click history"},
        {"reportItem", "View his&tory"},
        {"helpItem", "&Help"},
        {"versionItem", "&Version"},
        {"openCountMenuItem", "&Count menu"},
        {"manageExitItem", "E&xit"},
        // The slot items keep their digit keys.
        {"undoItem2", "&2: Walk"},
    };
    for (const auto& [name, caption] : expected) {
        SCOPED_TRACE(name);
        ASSERT_NE(management.find(name), nullptr);
        EXPECT_EQ(management.find(name)->caption, caption);
    }
    // An access key is one letter per submenu: two items with the same key would leave
    // the second unreachable by keyboard.
    std::vector<std::string> parents{""};
    // The submenu's name together with the key in lower case. The same letter may appear in two
    // different submenus, but not twice in one.
    std::set<std::pair<std::string, char>> keys;
    for (const auto& item : management.items) {
        // parents[d] is the name of the submenu holding the items at depth d, with "" for the top
        // level. Cutting the list to depth + 1 drops the branches already left: after optionsMenu
        // at depth 0 it is {"", "optionsMenu"}, so an item at depth 1 looks up "optionsMenu". This
        // relies on each submenu being listed directly before its items.
        parents.resize(item.depth + 1);
        parents.push_back(item.name);
        const auto amp = item.caption.find('&');
        // Skips captions without an access key, with "&" as the last character, or with a digit
        // key, which belongs to a slot or an hour.
        if (amp == std::string::npos || amp + 1 >= item.caption.size() ||
            std::isdigit(static_cast<unsigned char>(item.caption[amp + 1]))) {
            continue;
        }
        const char key = static_cast<char>(std::tolower(item.caption[amp + 1]));
        // emplace() reports false when the pair is already in the set. Hidden items are checked as
        // well, so a clash shows even while one of the two is not visible.
        EXPECT_TRUE(keys.emplace(parents[item.depth], key).second)
            << item.name << ": another item of its menu has the key " << key;
    }
}

TEST_F(LanguageTest, GoalQuestionOfAnEnglishSystemIsEnglishAndNoStillOpensTheForm) {
    speak(Language::English);
    // One count of 5 reaches the goal of 5 at once, and the empty message brings up the stock
    // text, here in English.
    writeBytes(iniPath(),
               "[plaudex]\r\nPlaudex02=Walk\r\n[Walk]\r\nGoalMessage=\r\nPoint=5\r\nGoal=5\r\n");
    start();
    backend.boxAnswers.push_back(BoxAnswer::No);
    count(2);
    ASSERT_EQ(backend.boxes.size(), 1u);
    EXPECT_EQ(lastBox().request.caption, "Plaudex Counter");
    EXPECT_EQ(lastBox().request.text,
              "Why not treat yourself to a reward now and then?\r\n(Walk)\r\n\r\n"
              "Reset the counter? To set the action up again without resetting, choose No.");
    EXPECT_TRUE(backend.formShowing);
    EXPECT_EQ(formCaption(), "2 : Walk");
}

TEST_F(LanguageTest, FormOfAnEnglishSystemHasEnglishCaptionsInTheSamePlaces) {
    speak(Language::English);
    start();
    openForm(0);
    const std::pair<FormField*, const char*> expected[] = {
        {form.actionLabel, "Action"},
        {form.messageLabel, "Message"},
        {form.cycleGroup, "Cycle"},
        {form.noCycleRadio, "None"},
        {form.cycleTypeGroup, "Cycle type"},
        {form.calendarRadio, "Calendar"},
        {form.elapsedRadio, "Elapsed"},
        {form.goalRuleGroup, "Goal is reached"},
        {form.atLeastRadio, "At (>=)"},
        {form.overRadio, "Over (>)"},
        {form.countStatusGroup, "Count status"},
    };
    for (const auto& [control, caption] : expected) {
        SCOPED_TRACE(control->name());
        // Compared through shownText(), so the check is on what the user reads in the control.
        EXPECT_EQ(shownText(control), caption);
    }
    EXPECT_EQ(form.deleteButton->caption(), "&Delete");

    // An action's name is also the name of its section in the INI, where "]" ends a header; the
    // form therefore refuses it, with a message in the system's language.
    form.nameEdit->setText("a]b");
    press(form.okButton);
    EXPECT_EQ(lastBox().request.text, "The action name cannot hold \"]\".");
    EXPECT_EQ(lastBox().request.caption, "Plaudex Counter");
}

TEST_F(LanguageTest, HelpOfAnEnglishSystemOpensTheEnglishText) {
    speak(Language::English);
    start();
    choose(TrayPress::Right, {"helpItem"});
    // Neither help text exists yet, so the message names the one that was looked for.
    EXPECT_EQ(lastBox().request.text,
              "\"" + m_dir.file("plaudex-help-en.txt") + "\" was not found.");
    // Both texts are present now, which shows that the language decides and not simply which file
    // is there.
    writeBytes(m_dir.file("plaudex11a.txt"), "ja");
    writeBytes(m_dir.file("plaudex-help-en.txt"), "en");
    choose(TrayPress::Right, {"helpItem"});
    EXPECT_EQ(backend.openedDocuments, std::vector<std::string>{m_dir.file("plaudex-help-en.txt")});
}

TEST_F(LanguageTest, FilesWrittenByTheSameStepsAreTheSameBytesInBothLanguages) {
    const WrittenFiles japanese = userDay();
    // Two empty logs would compare equal below and prove nothing, so the run stops here if nothing
    // was logged.
    ASSERT_FALSE(japanese.log.empty());
    // The messages the log and the INI hold are the program's own, in both languages.
    EXPECT_NE(japanese.log.find(sjis("リセットしました。")), std::string::npos);
    EXPECT_NE(japanese.log.find(sjis("登録・修正しました。")), std::string::npos);

    // A new process on an English system, on a clean folder.
    newProcess();
    // Slots and counters left from the first run would make the second one write different bytes.
    std::filesystem::remove(iniPath());
    std::filesystem::remove(logPath());
    speak(Language::English);
    const WrittenFiles english = userDay();
    // Whole files are compared, so a single translated word, date format or number format in
    // either would fail.
    EXPECT_EQ(english.ini, japanese.ini);
    EXPECT_EQ(english.log, japanese.log);
}
