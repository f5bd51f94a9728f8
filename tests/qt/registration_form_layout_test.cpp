/*
 * Checks the registration form as real Qt widgets: size, geometry, captions, fonts, accessible
 * names and roles, palette, focus settings and keyboard handling. The fixture starts a TrayProgram
 * for the test, and the tests find its widgets by object name through the backend's dialog. Tables
 * of expected values drive the layout and screen reader tests. The keyboard tests open the form,
 * wait until its window is active and then send key events, because focus depends on an active
 * window. The executable path, the clock and the language are set through free functions and
 * outlast the fixture object, so they have to be reset when a test ends.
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

#include "backends/qt/registration_dialog.h"
#include "base/clock.h"
#include "base/language.h"
#include "model/settings.h"
#include "model/slots.h"
#include "os/app_files.h"
#include "os/exe_path.h"
#include "qt_fixture.h"
#include "support/form_tab_order.h"
#include "support/test_files.h"
#include "ui/program_names.h"
#include "ui/tray_program.h"
#include "widgets/backend.h"

namespace {

// The program's own form on real widgets, started in a folder of its own.
class RegistrationFormLayoutTest : public QtTest {
protected:
    // Path, clock and title are set before rebuildForm(), so that the program finds them in place
    // when it is constructed and started.
    RegistrationFormLayoutTest() {
        SetExecutablePathForTesting(m_dir.file("plaudex"));
        installClock(&m_clock);
        app.setTitle(ApplicationTitle);
        rebuildForm();
    }
    ~RegistrationFormLayoutTest() override {
        // Done by hand because members are destroyed only after this body: without it the program
        // would still exist while its clock is taken away.
        program.reset();
        installClock(nullptr);
        SetExecutablePathForTesting("");
    }

    // A new form, as a start in the language now set makes it.
    void rebuildForm() {
        // The old program goes first. Assigning the result of make_unique alone would construct
        // the new one while the old one still existed, with two programs on the same app. On the
        // first call the pointer is null and this does nothing.
        program.reset();
        program = std::make_unique<TrayProgram>(app, CurrentAppFiles());
        program->start();
    }

    // Asked of the backend on each call and not kept, so that after rebuildForm() the tests look
    // at the dialog the backend then has.
    QDialog* window() { return backend.dialog()->window(); }
    // Searches all descendants, so a control inside a group is found by its name alone. The result
    // is null when no widget has the name; callers assert on it before use, and one test relies on
    // it to show that a widget is absent.
    QWidget* widget(const std::string& name) {
        return window()->findChild<QWidget*>(QString::fromStdString(name));
    }

    TempDir m_dir;
    // installClock() is given the address of this member, so it must live until the destructor has
    // uninstalled it.
    FixedClock m_clock{{2006, 8, 18, 9, 5, 3, 0}};
    std::unique_ptr<TrayProgram> program;
};

TEST_F(RegistrationFormLayoutTest, WindowIsTheFixedDialogOfTheLayout) {
    // The local variable hides the method of the same name, even within its own initializer, hence
    // the this->.
    QDialog* window = this->window();
    ASSERT_NE(window, nullptr);
    // A minimum equal to the maximum is what keeps the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), QSize(600, 256));
    EXPECT_EQ(window->maximumSize(), QSize(600, 256));
    EXPECT_EQ(window->windowTitle(), "Plaudexカウンタ");
    EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
    // Starting the program builds the form but must not show it; the keyboard tests open it
    // explicitly.
    EXPECT_FALSE(window->isVisible());
}

TEST_F(RegistrationFormLayoutTest, EveryControlHasItsPlaceParentAndCaption) {
    struct Row {
        const char* name;
        const char* parent;
        // Relative to the parent widget, not to the form: okButton at (176, 8) in buttonPanel at
        // (360, 136) lies at (536, 144) in the form. Moving a group therefore changes only the
        // group's own row.
        QRect geometry;
        // Null skips the text check, while an empty string is compared and demands an empty field.
        const char* caption;  // group title, button or radio caption, or edit text
    };
    // Edits with arrows show as one spin box over the edit and the arrows.
    const Row rows[] = {
        {"titleBevel", "registrationForm", {0, 0, 600, 256}, nullptr},
        {"actionGroup", "registrationForm", {8, 8, 584, 72}, "Plaudex"},
        {"actionLabel", "actionGroup", {8, 18, 56, 18}, "アクション"},
        {"nameEdit", "actionGroup", {72, 16, 440, 20}, ""},
        {"pointsPerCountEdit", "actionGroup", {520, 16, 56, 20}, "1"},
        {"messageLabel", "actionGroup", {8, 42, 56, 18}, "メッセージ"},
        {"goalMessageEdit", "actionGroup", {72, 40, 440, 20}, ""},
        {"goalEdit", "actionGroup", {520, 40, 56, 20}, "10000"},
        {"cycleGroup", "registrationForm", {8, 88, 280, 40}, "サイクル"},
        {"noCycleRadio", "cycleGroup", {8, 16, 60, 17}, "なし"},
        {"hourlyRadio", "cycleGroup", {76, 16, 60, 17}, "Hourly"},
        {"dailyRadio", "cycleGroup", {144, 16, 60, 17}, "Daily"},
        {"weeklyRadio", "cycleGroup", {212, 16, 60, 17}, "Weekly"},
        {"versionMemo", "registrationForm", {312, 92, 88, 36}, nullptr},
        {"countStatusGroup", "registrationForm", {408, 88, 184, 40}, "カウント状況"},
        {"lastCountEdit", "countStatusGroup", {8, 14, 120, 20}, ""},
        {"pointsNowEdit", "countStatusGroup", {136, 14, 40, 20}, ""},
        {"cycleTypeGroup", "registrationForm", {8, 136, 168, 40}, "サイクルタイプ"},
        {"calendarRadio", "cycleTypeGroup", {8, 16, 72, 17}, "周期タイプ"},
        {"elapsedRadio", "cycleTypeGroup", {88, 16, 72, 17}, "経過タイプ"},
        {"goalRuleGroup", "registrationForm", {184, 136, 168, 40}, "達成判断"},
        {"atLeastRadio", "goalRuleGroup", {8, 16, 72, 17}, "以上（>=）"},
        {"overRadio", "goalRuleGroup", {88, 16, 72, 17}, "より大（>）"},
        {"buttonPanel", "registrationForm", {360, 136, 232, 40}, nullptr},
        {"deleteButton", "buttonPanel", {8, 8, 48, 24}, "&Delete"},
        {"cancelButton", "buttonPanel", {64, 8, 48, 24}, "&Cancel"},
        {"resetButton", "buttonPanel", {120, 8, 48, 24}, "&Reset"},
        {"okButton", "buttonPanel", {176, 8, 48, 24}, "&OK"},
        // The reminder's row, below all of the above, which keep their places.
        {"reminderGroup", "registrationForm", {8, 184, 584, 64}, "リマインダー"},
        {"reminderOffRadio", "reminderGroup", {8, 16, 60, 17}, "しない"},
        {"reminderOnRadio", "reminderGroup", {76, 16, 180, 17}, "この時刻に通知(&T)"},
        {"reminderTimeEdit", "reminderGroup", {264, 14, 120, 20}, ""},
        {"reminderMondayCheck", "reminderGroup", {76, 40, 56, 17}, "月"},
        {"reminderTuesdayCheck", "reminderGroup", {132, 40, 56, 17}, "火"},
        {"reminderWednesdayCheck", "reminderGroup", {188, 40, 56, 17}, "水"},
        {"reminderThursdayCheck", "reminderGroup", {244, 40, 56, 17}, "木"},
        {"reminderFridayCheck", "reminderGroup", {300, 40, 56, 17}, "金"},
        {"reminderSaturdayCheck", "reminderGroup", {356, 40, 56, 17}, "土"},
        {"reminderSundayCheck", "reminderGroup", {412, 40, 56, 17}, "日"},
    };
    // A failed ASSERT in the body ends the whole test, not just this row, so rows after a missing
    // widget go unchecked. The trace adds the row's name to failure messages.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* w = widget(row.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), row.geometry);
        ASSERT_NE(w->parentWidget(), nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), row.parent);
        // Fields of numbers and dates take the fixed-pitch face, so that a date fits.
        const bool numbers =
            row.name == std::string("pointsPerCountEdit") || row.name == std::string("goalEdit") ||
            row.name == std::string("lastCountEdit") || row.name == std::string("pointsNowEdit");
        // family() gives the family that was requested, not the one the system matched, so this
        // holds even where the font is not installed.
        EXPECT_EQ(w->font().family(), numbers ? "IPAGothic" : "ＭＳ Ｐゴシック");
        // pixelSize() is -1 for a font sized in points, so this also requires the size to be set
        // in pixels.
        EXPECT_EQ(w->font().pixelSize(), 12);
        if (!row.caption) {
            continue;
        }
        // The casts pick the accessor for the text by widget type. Push buttons, radio buttons and
        // check boxes share the QAbstractButton branch. A QSpinBox is not a QLineEdit, though it
        // contains one, and needs its own.
        if (auto* group = qobject_cast<QGroupBox*>(w)) {
            EXPECT_EQ(group->title(), row.caption);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // text() keeps the accelerator marker, so the table has "&OK" where a screen reader is
            // expected to say "OK".
            EXPECT_EQ(button->text(), row.caption);
        } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
            EXPECT_EQ(spin->text(), row.caption);
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            EXPECT_EQ(edit->text(), row.caption);
        } else {
            // Without this, a row with a caption on some other kind of widget would pass with its
            // text never compared.
            ADD_FAILURE() << "no caption to compare";
        }
    }
    // Each group of radio buttons starts on its first choice.
    EXPECT_TRUE(qobject_cast<QRadioButton*>(widget("noCycleRadio"))->isChecked());
    EXPECT_TRUE(qobject_cast<QRadioButton*>(widget("calendarRadio"))->isChecked());
    EXPECT_TRUE(qobject_cast<QRadioButton*>(widget("atLeastRadio"))->isChecked());
    EXPECT_TRUE(qobject_cast<QRadioButton*>(widget("reminderOffRadio"))->isChecked());
    // The slot number the form keeps is never seen: it has no widget at all.
    EXPECT_EQ(widget("slotField"), nullptr);
}

// What a screen reader says for each control, in either language: each field what it
// holds (never the title of its group), the labels drawn by edits as labels of their
// fields, the exclusive choices as radio buttons of their group.
TEST_F(RegistrationFormLayoutTest, EveryControlTellsAScreenReaderWhatItIs) {
    struct Row {
        const char* name;
        QAccessible::Role role;
        const char* japanese;
        const char* english;
    };
    // The spoken names differ from the captions on purpose: accelerator markers are gone, and a
    // day shown as "月" is read in full as "月曜日". The frame titleBevel and the container
    // buttonPanel have no row here.
    const Row rows[] = {
        {"actionGroup", QAccessible::Grouping, "Plaudex", "Plaudex"},
        {"actionLabel", QAccessible::StaticText, "アクション", "Action"},
        {"nameEdit", QAccessible::EditableText, "アクション名", "Action name"},
        {"pointsPerCountEdit", QAccessible::SpinBox, "1回のポイント", "Points per count"},
        {"messageLabel", QAccessible::StaticText, "メッセージ", "Message"},
        {"goalMessageEdit", QAccessible::EditableText, "達成メッセージ", "Goal message"},
        {"goalEdit", QAccessible::SpinBox, "目標ポイント", "Goal"},
        {"cycleGroup", QAccessible::Grouping, "サイクル", "Cycle"},
        {"noCycleRadio", QAccessible::RadioButton, "なし", "None"},
        {"hourlyRadio", QAccessible::RadioButton, "Hourly", "Hourly"},
        {"dailyRadio", QAccessible::RadioButton, "Daily", "Daily"},
        {"weeklyRadio", QAccessible::RadioButton, "Weekly", "Weekly"},
        {"versionMemo", QAccessible::EditableText, "バージョン", "Version"},
        {"countStatusGroup", QAccessible::Grouping, "カウント状況", "Count status"},
        {"lastCountEdit", QAccessible::EditableText, "最後にカウントした日時", "Last count"},
        {"pointsNowEdit", QAccessible::EditableText, "現在のポイント", "Points now"},
        {"cycleTypeGroup", QAccessible::Grouping, "サイクルタイプ", "Cycle type"},
        {"calendarRadio", QAccessible::RadioButton, "周期タイプ", "Calendar"},
        {"elapsedRadio", QAccessible::RadioButton, "経過タイプ", "Elapsed"},
        {"goalRuleGroup", QAccessible::Grouping, "達成判断", "Goal is reached"},
        {"atLeastRadio", QAccessible::RadioButton, "以上（>=）", "At (>=)"},
        {"overRadio", QAccessible::RadioButton, "より大（>）", "Over (>)"},
        {"deleteButton", QAccessible::Button, "Delete", "Delete"},
        {"cancelButton", QAccessible::Button, "Cancel", "Cancel"},
        {"resetButton", QAccessible::Button, "Reset", "Reset"},
        {"okButton", QAccessible::Button, "OK", "OK"},
        {"reminderGroup", QAccessible::Grouping, "リマインダー", "Reminder"},
        {"reminderOffRadio", QAccessible::RadioButton, "しない", "Off"},
        {"reminderOnRadio", QAccessible::RadioButton, "この時刻に通知", "Remind me at"},
        {"reminderTimeEdit", QAccessible::EditableText,
         "通知する時刻 (HH:MM、複数はカンマで区切る)",
         "Reminder times (HH:MM, several separated by commas)"},
        {"reminderMondayCheck", QAccessible::CheckBox, "月曜日", "Monday"},
        {"reminderTuesdayCheck", QAccessible::CheckBox, "火曜日", "Tuesday"},
        {"reminderWednesdayCheck", QAccessible::CheckBox, "水曜日", "Wednesday"},
        {"reminderThursdayCheck", QAccessible::CheckBox, "木曜日", "Thursday"},
        {"reminderFridayCheck", QAccessible::CheckBox, "金曜日", "Friday"},
        {"reminderSaturdayCheck", QAccessible::CheckBox, "土曜日", "Saturday"},
        {"reminderSundayCheck", QAccessible::CheckBox, "日曜日", "Sunday"},
    };
    // The labels name the field beside them; the two numbers without a label on
    // screen show their name as a tip.
    const std::pair<const char*, const char*> labels[] = {{"actionLabel", "nameEdit"},
                                                          {"messageLabel", "goalMessageEdit"}};
    const char* tipped[] = {"pointsPerCountEdit", "goalEdit", "reminderTimeEdit"};

    // Japanese again for the tests after this one, however it ends.
    struct RestoreJapanese {
        // A failed ASSERT returns from the test at once and would skip a plain call at the end.
        // The destructor runs on that path too, and before the fixture is torn down.
        ~RestoreJapanese() { SetLanguage(Language::Japanese); }
    } restore;
    for (Language language : {Language::Japanese, Language::English}) {
        // The language has to be set before the rebuild, since the form takes the language current
        // when it is made.
        SetLanguage(language);
        rebuildForm();
        const bool english = language == Language::English;
        SCOPED_TRACE(english ? "English" : "Japanese");
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            QWidget* w = widget(row.name);
            ASSERT_NE(w, nullptr);
            // Qt owns the returned interface and keeps it in its cache, so it must not be deleted
            // here.
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->role(), row.role);
            EXPECT_EQ(a->text(QAccessible::Name), english ? row.english : row.japanese);
            if (row.role == QAccessible::RadioButton) {
                // Of its group, which the reader names by the group's title.
                EXPECT_TRUE(a->state().checkable);
                EXPECT_EQ(a->parent()->role(), QAccessible::Grouping);
                // Compares the accessible parent with the widget parent, so a radio button
                // attached to some other group would fail even though the role matches.
                EXPECT_EQ(a->parent()->object(), w->parentWidget());
            }
            // The name is searched for as a std::string so that the text is compared; two const
            // char pointers would be compared by address.
            const bool tip = std::find(std::begin(tipped), std::end(tipped),
                                       std::string(row.name)) != std::end(tipped);
            // Works both ways: a tipped field must show exactly its accessible name, and every
            // other control in the table must have no tip.
            EXPECT_EQ(w->toolTip(), tip ? a->text(QAccessible::Name) : QString());
        }
        for (const auto& [label, field] : labels) {
            SCOPED_TRACE(label);
            // Asked from the label's side, the relation yields pairs whose first part is the
            // interface of the labelled field. Exactly one is expected, so a label tied to two
            // fields fails as well.
            const auto named = QAccessible::queryAccessibleInterface(widget(label))
                                   ->relations(QAccessible::Labelled);
            ASSERT_EQ(named.size(), 1);
            EXPECT_EQ(named[0].first->object(), widget(field));
        }
        // The checked choice of each group says so.
        for (const char* checked : {"noCycleRadio", "calendarRadio", "atLeastRadio"}) {
            EXPECT_TRUE(QAccessible::queryAccessibleInterface(widget(checked))->state().checked)
                << checked;
        }
        // The counterpart to the loop above: a state that reported every radio button as checked
        // would pass there and fail here.
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(widget("overRadio"))->state().checked);
    }
}

TEST_F(RegistrationFormLayoutTest, SettingsOfTheLayoutAreMirrored) {
    // Read from the application's palette and not written as a constant, so the test holds under
    // whatever colours the platform or style supplies.
    const QColor face = QApplication::palette().color(QPalette::Button);
    for (const char* name : {"actionLabel", "messageLabel"}) {
        SCOPED_TRACE(name);
        // The labels are line edits made to look like static text: no frame, and a background in
        // the button colour.
        auto* label = qobject_cast<QLineEdit*>(widget(name));
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(label->hasFrame());
        EXPECT_EQ(label->palette().color(QPalette::Base), face);
        // TabFocus is a single bit of the policy and StrongFocus contains it, so both fail here.
        // Focus by mouse click remains allowed.
        EXPECT_FALSE(label->focusPolicy() & Qt::TabFocus);
    }
    for (const char* name : {"lastCountEdit", "pointsNowEdit"}) {
        SCOPED_TRACE(name);
        auto* status = qobject_cast<QLineEdit*>(widget(name));
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(status->isReadOnly());
        EXPECT_EQ(status->palette().color(QPalette::Base), face);
        EXPECT_FALSE(status->focusPolicy() & Qt::TabFocus);
    }
    auto* memo = qobject_cast<QPlainTextEdit*>(widget("versionMemo"));
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->frameShape(), QFrame::NoFrame);
    // Read-only fields stay out of the Tab order, so Tab stops only where there is something to
    // enter or choose.
    EXPECT_FALSE(memo->focusPolicy() & Qt::TabFocus);

    auto* point = qobject_cast<QSpinBox*>(widget("pointsPerCountEdit"));
    auto* goal = qobject_cast<QSpinBox*>(widget("goalEdit"));
    ASSERT_TRUE(point && goal);
    // Comparing pairs checks both ends of a range at once. Zero is outside both ranges, and the
    // 10000 that a fresh form shows as its goal is also the upper limit.
    EXPECT_EQ(std::make_pair(point->minimum(), point->maximum()), std::make_pair(1, 10));
    EXPECT_EQ(std::make_pair(goal->minimum(), goal->maximum()), std::make_pair(1, 10000));

    for (const char* name : {"deleteButton", "cancelButton", "resetButton", "okButton"}) {
        auto* button = qobject_cast<QPushButton*>(widget(name));
        ASSERT_NE(button, nullptr);
        // Checks that okButton is the default and that the other three are not. The name is turned
        // into a std::string to compare text and not addresses.
        EXPECT_EQ(button->isDefault(), std::string(name) == "okButton") << name;
    }
}

TEST_F(RegistrationFormLayoutTest, TabWalksTheTableOrder) {
    // A copy, because the first name is appended to it further down.
    std::vector<std::string> expected = FormTabOrder();
    program->form().open(0);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    widget(expected.front())->setFocus(Qt::TabFocusReason);
    std::vector<std::string> visited;
    // One step more than there are fields, to see the walk close its circle. With three fields a,
    // b and c, the visits recorded are a, b, c, a; the Tab sent after the last of them is not
    // looked at.
    for (std::size_t i = 0; i <= expected.size(); ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        visited.push_back(focused->objectName().toStdString());
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    expected.push_back(expected.front());  // and round again
    EXPECT_EQ(visited, expected);
    program->form().hide();
}

// The reminder has its own accelerator: Alt+T switches it on and leaves the time to type.
TEST_F(RegistrationFormLayoutTest, AltTSwitchesTheReminderOn) {
    program->form().open(0);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    auto* on = qobject_cast<QRadioButton*>(widget("reminderOnRadio"));
    ASSERT_NE(on, nullptr);
    // Makes sure the choice starts off, so that finding it on afterwards can only come from the
    // key.
    EXPECT_FALSE(on->isChecked());
    // Sent to whichever widget has the focus: a mnemonic works throughout the window and does not
    // need the focus on its own control.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::AltModifier);
    // A mnemonic clicks the way a press would, released a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return on->isChecked(); }, 1000));
    // Goes through the backend's reading of the dialog, so it covers the way from the widget's
    // state to the value the program receives.
    EXPECT_TRUE(backend.readDialog().reminderOn) << "the program reads it";
    program->form().hide();
}

TEST_F(RegistrationFormLayoutTest, EnterPressesOkAndEscapeLeavesTheFormOpen) {
    // Opened through the controller, as a menu choice would, and not through form().open() as in
    // the other keyboard tests, because the outcome is looked for in the session.
    program->controller().onRegisterChosen(0);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    EXPECT_EQ(window()->windowTitle(), "0 : ");
    QWidget* name = widget("nameEdit");
    EXPECT_EQ(QApplication::focusWidget(), name);

    QTest::keyClicks(name, "Walk");
    // A plain QDialog rejects and hides itself on Escape, so this guards the form's departure from
    // Qt's default.
    QTest::keyClick(name, Qt::Key_Escape);
    // Lets queued events run first, so that a close merely posted by Escape would have happened
    // before the check.
    QApplication::processEvents();
    EXPECT_TRUE(window()->isVisible());

    // Return typed in a line edit reaches the dialog's default button, which is okButton.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_FALSE(window()->isVisible());
    // Slot 0 is the one opened above. The full name also shows that Escape did not clear what was
    // typed.
    EXPECT_EQ(program->session().actions()[0].name, "Walk");
}

}  // namespace
