/*
 * Builds the program's real form on Qt widgets, in a temporary folder and under a fixed clock, and
 * checks it from outside: places, captions, what a screen reader is told, tab order and keys.
 * Widgets are found by object name under the form's window, so the names in the tables must match
 * the ones the form gives its controls. Form1, Settings and SlotTable are globals shared with the
 * program, and the fixture clears them around each test so that nothing carries over. The two
 * tests that depend on focus first get the form shown and wait until its window is active.
 */
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "app/form.h"
#include "common/clock.h"
#include "common/exe_path.h"
#include "common/language.h"
#include "qt_fixture.h"
#include "store/settings.h"
#include "store/slots.h"
#include "support/test_files.h"

namespace {

// The program's own form on real widgets, started in a folder of its own.
class Form1LayoutTest : public QtTest {
protected:
    // The path, clock, title and empty slots are in place before the form is constructed, so that
    // its constructor already sees them. Form1 is a plain alias for code that uses the global; the
    // unique_ptr stays the owner.
    Form1LayoutTest() {
        SetExecutablePathForTesting(m_dir.file("plaudex"));
        installClock(&m_clock);
        app.setTitle(ApplicationTitle);
        SlotTable = {};
        form = std::make_unique<TForm1>();
        Form1 = form.get();
    }
    // The form goes first, while the settings, slots and clock it may use still exist. The clock
    // has to be uninstalled here because m_clock is destroyed right after this body, and the
    // global would then point at a dead object.
    ~Form1LayoutTest() override {
        form.reset();
        Form1 = nullptr;
        delete Settings;
        Settings = nullptr;
        SlotTable = {};
        installClock(nullptr);
        SetExecutablePathForTesting("");
    }

    // A new form, as a start in the language now set makes it.
    void rebuildForm() {
        // The old form is destroyed before the new one is made. Assigning the new form straight
        // away would construct it while the old one still lived, with both on the same globals.
        // Path and clock stay as the constructor set them.
        form.reset();
        delete Settings;
        Settings = nullptr;
        SlotTable = {};
        form = std::make_unique<TForm1>();
        Form1 = form.get();
    }

    // Gives null when no widget has the name, which one test relies on. The search covers the
    // window's descendants at any depth but not the window itself. The pointer dies with the form,
    // so look it up again after rebuildForm.
    QWidget* widget(const std::string& name) {
        QDialog* window = backend.formWindow(*form);
        return window->findChild<QWidget*>(QString::fromStdString(name));
    }

    TempDir m_dir;
    FixedClock m_clock{{2006, 8, 18, 9, 5, 3, 0}};
    std::unique_ptr<TForm1> form;
};

// Equal minimum and maximum sizes are what keep the window from being resized. It is still hidden
// here because constructing the form does not show it.
TEST_F(Form1LayoutTest, WindowIsTheFixedDialogOfTheLayout) {
    QDialog* window = backend.formWindow(*form);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->minimumSize(), QSize(600, 184));
    EXPECT_EQ(window->maximumSize(), QSize(600, 184));
    EXPECT_EQ(window->windowTitle(), "Plaudexカウンタ");
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window->isVisible());
}

// Geometry is relative to the parent widget, so moving a group leaves its children's rows
// unchanged. Edit1 at (8, 18) inside GroupBox5 at (8, 8) lies at (16, 26) in the form.
TEST_F(Form1LayoutTest, EveryControlHasItsPlaceParentAndCaption) {
    struct Row {
        const char* name;
        const char* parent;
        QRect geometry;
        const char* caption;  // group title, button or radio caption, or edit text
    };
    // Edits with arrows show as one spin box over the edit and the arrows.
    const Row rows[] = {
        {"Bevel1", "Form1", {0, 0, 600, 184}, nullptr},
        {"GroupBox5", "Form1", {8, 8, 584, 72}, "Plaudex"},
        {"Edit1", "GroupBox5", {8, 18, 56, 18}, "アクション"},
        {"edtPlaudex", "GroupBox5", {72, 16, 440, 20}, ""},
        {"edtPoint", "GroupBox5", {520, 16, 56, 20}, "1"},
        {"Edit2", "GroupBox5", {8, 42, 56, 18}, "メッセージ"},
        {"edtGoalMessage", "GroupBox5", {72, 40, 440, 20}, ""},
        {"edtGoal", "GroupBox5", {520, 40, 56, 20}, "10000"},
        {"GroupBox1", "Form1", {8, 88, 280, 40}, "サイクル"},
        {"rbnCycleNone", "GroupBox1", {8, 16, 60, 17}, "なし"},
        {"rbnHourly", "GroupBox1", {76, 16, 60, 17}, "Hourly"},
        {"rbnDaily", "GroupBox1", {144, 16, 60, 17}, "Daily"},
        {"rbnWeekly", "GroupBox1", {212, 16, 60, 17}, "Weekly"},
        {"Memo1", "Form1", {312, 92, 88, 36}, nullptr},
        {"GroupBox4", "Form1", {408, 88, 184, 40}, "カウント状況"},
        {"edtLastPointUpDateTime", "GroupBox4", {8, 14, 120, 20}, ""},
        {"edtNowPoint", "GroupBox4", {136, 14, 40, 20}, ""},
        {"GroupBox3", "Form1", {8, 136, 168, 40}, "サイクルタイプ"},
        {"rbnCycleType", "GroupBox3", {8, 16, 72, 17}, "周期タイプ"},
        {"rbnPassageType", "GroupBox3", {88, 16, 72, 17}, "経過タイプ"},
        {"GroupBox2", "Form1", {184, 136, 168, 40}, "達成判断"},
        {"rbnEqualOver", "GroupBox2", {8, 16, 72, 17}, "以上（>=）"},
        {"rbnOver", "GroupBox2", {88, 16, 72, 17}, "より大（>）"},
        {"Panel1", "Form1", {360, 136, 232, 40}, nullptr},
        {"btnDel", "Panel1", {8, 8, 48, 24}, "&Delete"},
        {"btnCancel", "Panel1", {64, 8, 48, 24}, "&Cancel"},
        {"btnReset", "Panel1", {120, 8, 48, 24}, "&Reset"},
        {"btnOK", "Panel1", {176, 8, 48, 24}, "&OK"},
    };
    for (const Row& row : rows) {
        // Names the row in any failure below. A missing widget ends the whole test, while a wrong
        // value lets the other rows run.
        SCOPED_TRACE(row.name);
        QWidget* w = widget(row.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), row.geometry);
        ASSERT_NE(w->parentWidget(), nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), row.parent);
        // Fields of numbers and dates take the fixed-pitch face, so that a date fits.
        const bool numbers = row.name == std::string("edtPoint") ||
                             row.name == std::string("edtGoal") ||
                             row.name == std::string("edtLastPointUpDateTime") ||
                             row.name == std::string("edtNowPoint");
        EXPECT_EQ(w->font().family(), numbers ? "IPAGothic" : "ＭＳ Ｐゴシック");
        EXPECT_EQ(w->font().pixelSize(), 12);
        // A null caption means there is nothing to compare, as for Memo1. An empty string is still
        // compared, so edtPlaudex must really start empty.
        if (!row.caption) {
            continue;
        }
        if (auto* group = qobject_cast<QGroupBox*>(w)) {
            // Radio buttons and push buttons share the QAbstractButton branch. Its text keeps the
            // mnemonic mark, hence "&Delete" in this table and plain "Delete" in the screen
            // reader's.
            EXPECT_EQ(group->title(), row.caption);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(button->text(), row.caption);
        } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
            EXPECT_EQ(spin->text(), row.caption);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            EXPECT_EQ(edit->text(), row.caption);
        } else {
            // A caption given for a widget of some other type fails here instead of passing
            // unchecked.
            ADD_FAILURE() << "no caption to compare";
        }
    }
    // A new form starts with one choice made in each of the three radio groups.
    EXPECT_TRUE(qobject_cast<QRadioButton*>(widget("rbnCycleNone"))->isChecked());
    EXPECT_TRUE(qobject_cast<QRadioButton*>(widget("rbnCycleType"))->isChecked());
    EXPECT_TRUE(qobject_cast<QRadioButton*>(widget("rbnEqualOver"))->isChecked());
    // The slot number the form keeps is never seen: it has no widget at all.
    EXPECT_EQ(widget("edtTag"), nullptr);
}

// What a screen reader says for each control, in either language: each field what it
// holds (never the title of its group), the labels drawn by edits as labels of their
// fields, the exclusive choices as radio buttons of their group.
TEST_F(Form1LayoutTest, EveryControlTellsAScreenReaderWhatItIs) {
    struct Row {
        const char* name;
        QAccessible::Role role;
        const char* japanese;
        const char* english;
    };
    const Row rows[] = {
        {"GroupBox5", QAccessible::Grouping, "Plaudex", "Plaudex"},
        {"Edit1", QAccessible::StaticText, "アクション", "Action"},
        {"edtPlaudex", QAccessible::EditableText, "アクション名", "Action name"},
        {"edtPoint", QAccessible::SpinBox, "1回のポイント", "Points per count"},
        {"Edit2", QAccessible::StaticText, "メッセージ", "Message"},
        {"edtGoalMessage", QAccessible::EditableText, "達成メッセージ", "Goal message"},
        {"edtGoal", QAccessible::SpinBox, "目標ポイント", "Goal"},
        {"GroupBox1", QAccessible::Grouping, "サイクル", "Cycle"},
        {"rbnCycleNone", QAccessible::RadioButton, "なし", "None"},
        {"rbnHourly", QAccessible::RadioButton, "Hourly", "Hourly"},
        {"rbnDaily", QAccessible::RadioButton, "Daily", "Daily"},
        {"rbnWeekly", QAccessible::RadioButton, "Weekly", "Weekly"},
        {"Memo1", QAccessible::EditableText, "バージョン", "Version"},
        {"GroupBox4", QAccessible::Grouping, "カウント状況", "Count status"},
        {"edtLastPointUpDateTime", QAccessible::EditableText, "最後にカウントした日時",
         "Last count"},
        {"edtNowPoint", QAccessible::EditableText, "現在のポイント", "Points now"},
        {"GroupBox3", QAccessible::Grouping, "サイクルタイプ", "Cycle type"},
        {"rbnCycleType", QAccessible::RadioButton, "周期タイプ", "Calendar"},
        {"rbnPassageType", QAccessible::RadioButton, "経過タイプ", "Elapsed"},
        {"GroupBox2", QAccessible::Grouping, "達成判断", "Goal is reached"},
        {"rbnEqualOver", QAccessible::RadioButton, "以上（>=）", "At (>=)"},
        {"rbnOver", QAccessible::RadioButton, "より大（>）", "Over (>)"},
        {"btnDel", QAccessible::Button, "Delete", "Delete"},
        {"btnCancel", QAccessible::Button, "Cancel", "Cancel"},
        {"btnReset", QAccessible::Button, "Reset", "Reset"},
        {"btnOK", QAccessible::Button, "OK", "OK"},
    };
    // The labels name the field beside them; the two numbers without a label on
    // screen show their name as a tip.
    const std::pair<const char*, const char*> labels[] = {{"Edit1", "edtPlaudex"},
                                                          {"Edit2", "edtGoalMessage"}};
    const char* tipped[] = {"edtPoint", "edtGoal"};

    // Japanese again for the tests after this one, however it ends.
    struct RestoreJapanese {
        // A failed ASSERT returns from the test at once, so a plain call at the end would be
        // skipped; a destructor runs on that way out too.
        ~RestoreJapanese() { SetLanguage(Language::Japanese); }
    } restore;
    for (Language language : {Language::Japanese, Language::English}) {
        // The language is set before the rebuild, since the form takes its texts when it is made.
        // All widgets are then looked up anew, because those of the previous round are gone.
        SetLanguage(language);
        rebuildForm();
        const bool english = language == Language::English;
        SCOPED_TRACE(english ? "English" : "Japanese");
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            QWidget* w = widget(row.name);
            ASSERT_NE(w, nullptr);
            // Qt keeps the interface in its own cache, so it is not deleted here.
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->role(), row.role);
            EXPECT_EQ(a->text(QAccessible::Name), english ? row.english : row.japanese);
            if (row.role == QAccessible::RadioButton) {
                // Of its group, which the reader names by the group's title.
                EXPECT_TRUE(a->state().checkable);
                EXPECT_EQ(a->parent()->role(), QAccessible::Grouping);
                // The role alone would accept any group; this ties the button to the very box that
                // holds it on screen.
                EXPECT_EQ(a->parent()->object(), w->parentWidget());
            }
            // Searching for a std::string makes find compare the characters; two const char
            // pointers would be compared by address.
            const bool tip = std::find(std::begin(tipped), std::end(tipped),
                                       std::string(row.name)) != std::end(tipped);
            // The tip must equal the accessible name in the current language, and widgets outside
            // the tipped list must have none.
            EXPECT_EQ(w->toolTip(), tip ? a->text(QAccessible::Name) : QString());
        }
        for (const auto& [label, field] : labels) {
            SCOPED_TRACE(label);
            const auto named = QAccessible::queryAccessibleInterface(widget(label))
                                   ->relations(QAccessible::Labelled);
            // Exactly one field per label, which also guards the index below. Asked of Edit1, the
            // relation must lead to edtPlaudex.
            ASSERT_EQ(named.size(), 1);
            EXPECT_EQ(named[0].first->object(), widget(field));
        }
        // The checked choice of each group says so.
        for (const char* checked : {"rbnCycleNone", "rbnCycleType", "rbnEqualOver"}) {
            EXPECT_TRUE(QAccessible::queryAccessibleInterface(widget(checked))->state().checked)
                << checked;
        }
        // The counterpart of rbnEqualOver in the same group: without it, a state that always said
        // checked would pass.
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(widget("rbnOver"))->state().checked);
    }
}

TEST_F(Form1LayoutTest, SettingsOfTheLayoutAreMirrored) {
    // An edit whose background has the button colour blends into the form and looks like a label.
    const QColor face = QApplication::palette().color(QPalette::Button);
    for (const char* name : {"Edit1", "Edit2"}) {
        SCOPED_TRACE(name);
        auto* label = qobject_cast<QLineEdit*>(widget(name));
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(label->hasFrame());
        EXPECT_EQ(label->palette().color(QPalette::Base), face);
        // Tests the Tab bit alone, so a field that takes focus by a click still passes.
        EXPECT_FALSE(label->focusPolicy() & Qt::TabFocus);
    }
    for (const char* name : {"edtLastPointUpDateTime", "edtNowPoint"}) {
        SCOPED_TRACE(name);
        auto* status = qobject_cast<QLineEdit*>(widget(name));
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(status->isReadOnly());
        EXPECT_EQ(status->palette().color(QPalette::Base), face);
        EXPECT_FALSE(status->focusPolicy() & Qt::TabFocus);
    }
    auto* memo = qobject_cast<QPlainTextEdit*>(widget("Memo1"));
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->frameShape(), QFrame::NoFrame);
    EXPECT_FALSE(memo->focusPolicy() & Qt::TabFocus);

    auto* point = qobject_cast<QSpinBox*>(widget("edtPoint"));
    auto* goal = qobject_cast<QSpinBox*>(widget("edtGoal"));
    ASSERT_TRUE(point && goal);
    // Both ends count as allowed values: the starting 1 of edtPoint is its minimum, and the
    // starting 10000 of edtGoal is its maximum.
    EXPECT_EQ(std::make_pair(point->minimum(), point->maximum()), std::make_pair(1, 10));
    EXPECT_EQ(std::make_pair(goal->minimum(), goal->maximum()), std::make_pair(1, 10000));

    for (const char* name : {"btnDel", "btnCancel", "btnReset", "btnOK"}) {
        auto* button = qobject_cast<QPushButton*>(widget(name));
        ASSERT_NE(button, nullptr);
        // Exactly one of the four is the default button, the one a dialog presses on Enter.
        EXPECT_EQ(button->isDefault(), std::string(name) == "btnOK") << name;
    }
}

// The table's tab orders, parents first and then children, leaving out what the
// form marks as no tab stop.
TEST_F(Form1LayoutTest, TabWalksTheTableOrder) {
    // This is not the order on screen: rbnWeekly comes before rbnDaily, although it stands to the
    // right of it.
    const std::vector<TWinControl*> tableOrder = {
        form->rbnCycleNone, form->rbnHourly,      form->rbnWeekly,      form->rbnDaily,
        form->rbnCycleType, form->rbnPassageType, form->rbnEqualOver,   form->rbnOver,
        form->btnDel,       form->btnCancel,      form->btnReset,       form->btnOK,
        form->edtPlaudex,   form->edtPoint,       form->edtGoalMessage, form->edtGoal,
    };
    std::vector<std::string> expected;
    for (TWinControl* control : tableOrder) {
        // The form's own flag decides, so a control that stops being a tab stop drops out of the
        // expected walk without a change here.
        if (control->tabStop()) {
            expected.push_back(control->name());
        }
    }
    ASSERT_FALSE(expected.empty());

    form->Show();
    // Without an active window there is no focus widget, and the walk below would fail at its
    // first step.
    ASSERT_TRUE(QTest::qWaitForWindowActive(backend.formWindow(*form)));
    widget(expected.front())->setFocus(Qt::TabFocusReason);
    std::vector<std::string> visited;
    // One step more than there are stops, each noted before Tab is pressed. With stops A, B and C
    // the walk records A, B, C, A, which proves that it wraps round.
    for (std::size_t i = 0; i <= expected.size(); ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        visited.push_back(focused->objectName().toStdString());
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    expected.push_back(expected.front());  // and round again
    EXPECT_EQ(visited, expected);
    form->Hide();
}

TEST_F(Form1LayoutTest, EnterPressesOkAndEscapeLeavesTheFormOpen) {
    // Opens slot 0 through the click handler, as a user would. The slot has no name yet, so the
    // title ends after the colon.
    form->popResist00Click(form->popResist[0]);
    QDialog* window = backend.formWindow(*form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(window->windowTitle(), "0 : ");
    QWidget* name = widget("edtPlaudex");
    EXPECT_EQ(QApplication::focusWidget(), name);

    QTest::keyClicks(name, "Walk");
    QTest::keyClick(name, Qt::Key_Escape);
    // Lets a close that was merely queued take effect, so that the check below cannot pass too
    // early.
    QApplication::processEvents();
    EXPECT_TRUE(window->isVisible());

    // The key goes to the name field, not to the button, so this also covers the way from the
    // field to the default button. The text typed before Escape must still be there to be stored.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(SlotTable[0].Name, "Walk");
}

}  // namespace
