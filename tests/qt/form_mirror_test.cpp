/*
 * Checks that a form described by the program's own control model and the Qt widgets that mirror
 * it stay in step in both directions. A sample form holds the model's controls, the fixture finds
 * the widget behind each through the backend, and a test changes one side and reads the other.
 * Handlers on the form note keys, clicks and close queries in plain fields, which the tests
 * compare afterwards. Tests that depend on keyboard focus first show the form and wait for its
 * window to become active.
 */
#include <functional>
#include <string>
#include <vector>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "qt_fixture.h"
#include "widgets/controls.h"
#include "widgets/forms.h"

namespace {

// One of each control the program's form uses, laid out like it, with its own tab
// orders so that creation order and tab order differ.
class SampleForm : public TForm {
public:
    SampleForm() : TForm("SampleForm", 600, 184, "Sample") {
        // The first name is the face the widgets must ask for, the last one the fallback that must
        // render when that face is missing. The size reaches the widgets as 12 pixels.
        setFont({"ＭＳ Ｐゴシック", 12, "IPAPGothic"});
        setButtonFace(true);
        add<TBevel>("bevel", TRect{0, 0, 600, 184});

        group = add<TGroupBox>("group", TRect{8, 8, 584, 72}, "Group");
        // Tab order counts among siblings: this box is created before the cycle box but comes
        // after it, as that one has 0.
        group->setTabOrder(1);
        label = group->add<TEdit>("label", TRect{8, 18, 56, 18}, "Label");
        label->setBordered(false);
        label->setButtonFace(true);
        label->setTabStop(false);
        label->setTabOrder(3);
        name = group->add<TEdit>("name", TRect{72, 16, 440, 20});
        name->setTabOrder(0);
        name->setAccessibleName("Name of it");
        // Needs the name edit to exist already, so it cannot move up to the label's other
        // settings.
        label->setLabelFor(name);
        point = group->add<TEdit>("point", TRect{520, 16, 40, 20});
        point->setTabOrder(1);
        point->setAccessibleName("Points");
        point->setHint("Points");
        // The filter gets the key by reference before the edit does, and setting it to '\0' drops
        // the key. Every key is noted before it is judged, so keysSeen also holds the refused
        // ones. Backspace arrives as 8 and has to pass, or nothing could be deleted.
        point->OnKeyPress = [this](TObject*, char& key) {
            keysSeen.push_back(key);
            if (key != 8 && (key < '0' || key > '9')) {
                key = '\0';
            }
        };
        // The last three numbers are minimum, maximum and starting position. The arrows begin
        // where the edit ends (520 + 40 = 560), so the two rectangles join into one 56 wide.
        pointArrows = group->add<TUpDown>("pointArrows", TRect{560, 16, 16, 20}, point, 1, 10, 1);
        pointArrows->setTabOrder(4);
        goal = group->add<TEdit>("goal", TRect{520, 40, 40, 20});
        goal->setTabOrder(2);
        // Starts at its maximum, a five-digit number, so a thousands separator would show if one
        // were used.
        goalArrows =
            group->add<TUpDown>("goalArrows", TRect{560, 40, 16, 20}, goal, 1, 10000, 10000);
        goalArrows->setTabOrder(5);

        cycle = add<TGroupBox>("cycle", TRect{8, 88, 280, 40}, "Cycle");
        cycle->setTabOrder(0);
        radios[0] = cycle->add<TRadioButton>("none", TRect{8, 16, 60, 17}, "None");
        radios[1] = cycle->add<TRadioButton>("hourly", TRect{76, 16, 60, 17}, "Hourly");
        radios[2] = cycle->add<TRadioButton>("daily", TRect{144, 16, 60, 17}, "Daily");
        for (int i = 0; i < 3; ++i) {
            // Gives none 0, hourly 2 and daily 1, so Tab must go none, daily, hourly although they
            // are created as none, hourly, daily.
            radios[i]->setTabOrder(i == 1 ? 2 : i == 2 ? 1 : 0);
        }
        radios[0]->setChecked(true);

        memo = add<TMemo>("memo", TRect{312, 92, 88, 36});
        memo->setTabStop(false);
        memo->setButtonFace(true);
        memo->setBordered(false);

        panel = add<TPanel>("panel", TRect{360, 136, 232, 40}, TBevelCut::bvSpace,
                            TBevelCut::bvLowered);
        panel->setTabOrder(2);
        cancel = panel->add<TButton>("cancel", TRect{8, 8, 48, 24}, "&Cancel");
        cancel->setTabOrder(1);
        // The final argument makes this the default button, the one Enter presses.
        ok = panel->add<TButton>("ok", TRect{64, 8, 48, 24}, "&OK", true);
        ok->setTabOrder(0);
        cancel->OnClick = [this](TObject*) { ++cancelClicks; };
        ok->OnClick = [this](TObject*) {
            ++okClicks;
            // Keeps the position as it stands during the click. Read after the click, it could not
            // show whether a typed number was taken before or after the handler ran.
            goalAtOk = goalArrows->position();
        };

        // An edit with an empty rectangle, for which no widget is expected.
        hidden = add<TEdit>("hidden", TRect{0, 0, 0, 0}, "3");
        hidden->setTabStop(false);

        // Refuses to close until a test sets allowClose, and counts each query so a test can also
        // prove that none was made.
        OnCloseQuery = [this](TObject*, bool& canClose) {
            ++closeQueries;
            canClose = allowClose;
        };
        // Comes last, when all controls and handlers are in place, so the backend is told of a
        // complete form.
        Application->backend().formCreated(*this);
    }

    TGroupBox* group;
    TEdit* label;
    TEdit* name;
    TEdit* point;
    TUpDown* pointArrows;
    TEdit* goal;
    TUpDown* goalArrows;
    TGroupBox* cycle;
    TRadioButton* radios[3];
    TMemo* memo;
    TPanel* panel;
    TButton* cancel;
    TButton* ok;
    TEdit* hidden;

    std::vector<char> keysSeen;
    int okClicks = 0;
    // No arrows can stand at -1, as their minimum is 1, so a value that was never recorded stands
    // out.
    int goalAtOk = -1;
    int cancelClicks = 0;
    int closeQueries = 0;
    bool allowClose = false;
};

class FormMirrorTest : public QtTest {
protected:
    // Constructed after the QtTest base and before SetUp runs. The form's constructor already uses
    // Application and its backend, so the base constructor has to have them ready.
    SampleForm form;

    QDialog* window() { return backend.formWindow(form); }
    // Looks up the control's widget and casts it to the class the test expects. The result is
    // null, with a failure noted, when there is no widget or it has another class. ASSERT macros
    // cannot be used in a function that returns a value, so a test that must stop there asserts
    // the result itself.
    template <class W = QWidget>
    W* widget(const TControl* control) {
        auto* w = qobject_cast<W*>(backend.widgetFor(*control));
        EXPECT_NE(w, nullptr) << control->name();
        return w;
    }
    // The spin box is found through the edit; asking for the arrows would give the same widget.
    QSpinBox* spin(const TEdit* edit) { return widget<QSpinBox>(edit); }

    void showAndActivate() {
        form.Show();
        // QApplication::focusWidget() stays null until a window of the program is active, so focus
        // checks have to wait for this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    }
    // Replaces the spin box's text by typing, as a user who selected it all would.
    static void typeInto(QSpinBox* box, const QString& text) {
        box->selectAll();
        // One Backspace deletes the whole selection. It also passes through the key filter, which
        // therefore sees an 8 before the typed characters.
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
    }
};

TEST_F(FormMirrorTest, WindowIsAFixedDialogWithoutCaptionButtons) {
    QDialog* dialog = window();
    ASSERT_NE(dialog, nullptr);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(dialog->minimumSize(), QSize(600, 184));
    EXPECT_EQ(dialog->maximumSize(), QSize(600, 184));
    const Qt::WindowFlags flags = dialog->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_EQ(dialog->windowTitle(), "Sample");
    EXPECT_EQ(dialog->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Button));
}

TEST_F(FormMirrorTest, EveryControlSitsWhereTheModelPutsIt) {
    struct Case {
        const TControl* control;
        const TControl* parent;
        QRect geometry;
    };
    // Positions are relative to the parent, in the model as in Qt: ok sits at 64, 8 inside the
    // panel, not on the form.
    const Case cases[] = {
        {form.group, &form, {8, 8, 584, 72}},
        {form.label, form.group, {8, 18, 56, 18}},
        {form.name, form.group, {72, 16, 440, 20}},
        // An edit and its arrows are one spin box over both rectangles.
        {form.point, form.group, {520, 16, 56, 20}},
        {form.goal, form.group, {520, 40, 56, 20}},
        {form.cycle, &form, {8, 88, 280, 40}},
        {form.radios[1], form.cycle, {76, 16, 60, 17}},
        {form.memo, &form, {312, 92, 88, 36}},
        {form.panel, &form, {360, 136, 232, 40}},
        {form.ok, form.panel, {64, 8, 48, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control->name());
        QWidget* w = widget(c.control);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), c.geometry);
        EXPECT_EQ(w->parentWidget(), backend.widgetFor(*c.parent));
        // Spin boxes hold numbers and take the fixed-pitch face.
        const bool numbers = c.control == form.point || c.control == form.goal;
        // QFont::family() returns the name asked for, installed or not. What is really drawn is
        // only known to QFontInfo, which is asked below.
        EXPECT_EQ(w->font().family(), QString(numbers ? "IPAGothic" : "ＭＳ Ｐゴシック"));
        EXPECT_EQ(w->font().pixelSize(), 12);
    }
    EXPECT_EQ(backend.widgetFor(*form.pointArrows), backend.widgetFor(*form.point));
    // The form's face is not installed here; the fallback must be what renders.
    EXPECT_EQ(QFontInfo(widget(form.name)->font()).family(), "IPAPGothic");
}

TEST_F(FormMirrorTest, ControlSettingsAreMirrored) {
    auto* label = widget<QLineEdit>(form.label);
    EXPECT_FALSE(label->hasFrame());
    EXPECT_EQ(label->text(), "Label");
    EXPECT_EQ(label->palette().color(QPalette::Base),
              QApplication::palette().color(QPalette::Button));
    // A label takes no focus, so nothing can be typed into it.
    EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
    auto* name = widget<QLineEdit>(form.name);
    EXPECT_TRUE(name->hasFrame());
    EXPECT_EQ(name->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));

    auto* memo = widget<QPlainTextEdit>(form.memo);
    // The form sets nothing of the kind; a TMemo is expected to be read-only by itself.
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->frameShape(), QFrame::NoFrame);
    // Without a tab stop the memo is left out of the Tab chain but, unlike the label, can still be
    // focused by a click.
    EXPECT_EQ(memo->focusPolicy(), Qt::ClickFocus);

    auto* panel = widget<QFrame>(form.panel);
    EXPECT_EQ(panel->frameShape(), QFrame::Panel);
    EXPECT_EQ(panel->frameShadow(), QFrame::Sunken);

    // The hidden field is the model's alone: no widget, so no reader finds it.
    EXPECT_EQ(backend.widgetFor(*form.hidden), nullptr);
    EXPECT_EQ(window()->findChild<QWidget*>("hidden"), nullptr);
    // Changing or focusing a control that has no widget must do no harm, and the model must still
    // keep the new text.
    form.hidden->setText("4");
    form.focusControl(form.hidden);
    EXPECT_EQ(form.hidden->text(), "4");

    for (int i = 0; i < 3; ++i) {
        // With autoExclusive on, Qt would uncheck the siblings by itself and refuse to uncheck the
        // last checked button. Off, it leaves both decisions to the model.
        EXPECT_FALSE(widget<QRadioButton>(form.radios[i])->autoExclusive());
    }
    EXPECT_TRUE(widget<QPushButton>(form.ok)->isDefault());
    EXPECT_FALSE(widget<QPushButton>(form.cancel)->isDefault());
}

TEST_F(FormMirrorTest, AScreenReaderHearsWhatEachControlIsAndHolds) {
    // Qt keeps the interfaces in its own cache, so the tests do not delete them.
    auto accessible = [this](const TControl* control) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget(control));
        EXPECT_NE(a, nullptr) << control->name();
        return a;
    };
    // A label drawn by an edit is static text that names the field beside it.
    QAccessibleInterface* label = accessible(form.label);
    EXPECT_EQ(label->role(), QAccessible::StaticText);
    EXPECT_EQ(label->text(QAccessible::Name), "Label");
    // Each entry pairs a related interface with the kind of relation. Exactly one is expected, the
    // result of setLabelFor.
    const auto named = label->relations(QAccessible::Labelled);
    ASSERT_EQ(named.size(), 1);
    EXPECT_EQ(named[0].first->object(), widget(form.name));

    QAccessibleInterface* name = accessible(form.name);
    EXPECT_EQ(name->role(), QAccessible::EditableText);
    EXPECT_EQ(name->text(QAccessible::Name), "Name of it");
    QAccessibleInterface* point = accessible(form.point);
    EXPECT_EQ(point->role(), QAccessible::SpinBox);
    EXPECT_EQ(point->text(QAccessible::Name), "Points");
    EXPECT_EQ(widget(form.point)->toolTip(), "Points");
    EXPECT_EQ(widget(form.name)->toolTip(), "");
    // The interface was fetched before the rename, so this shows that the name is read anew at
    // each query.
    form.name->setAccessibleName("Renamed");
    EXPECT_EQ(name->text(QAccessible::Name), "Renamed");

    // The model's radio buttons are radio buttons, checked as the model says.
    QAccessibleInterface* none = accessible(form.radios[0]);
    QAccessibleInterface* hourly = accessible(form.radios[1]);
    for (QAccessibleInterface* radio : {none, hourly}) {
        EXPECT_EQ(radio->role(), QAccessible::RadioButton);
        EXPECT_TRUE(radio->state().checkable);
        EXPECT_EQ(radio->parent()->text(QAccessible::Name), "Cycle");
    }
    EXPECT_EQ(hourly->text(QAccessible::Name), "Hourly");
    EXPECT_TRUE(none->state().checked);
    EXPECT_FALSE(hourly->state().checked);
    // Pressed by the reader, it asks the model, as a click does.
    QAccessibleActionInterface* press = hourly->actionInterface();
    ASSERT_NE(press, nullptr);
    ASSERT_TRUE(press->actionNames().contains(QAccessibleActionInterface::pressAction()));
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(form.radios[1]->checked());
    EXPECT_FALSE(form.radios[0]->checked());
    EXPECT_TRUE(hourly->state().checked);
    EXPECT_FALSE(none->state().checked);
}

TEST_F(FormMirrorTest, SpinBoxesShowRangeAndPositionWithoutSeparators) {
    QSpinBox* point = spin(form.point);
    QSpinBox* goal = spin(form.goal);
    EXPECT_EQ(point->minimum(), 1);
    EXPECT_EQ(point->maximum(), 10);
    EXPECT_EQ(point->value(), 1);
    EXPECT_EQ(goal->maximum(), 10000);
    EXPECT_EQ(goal->value(), 10000);
    EXPECT_EQ(goal->text(), "10000");

    // One below the maximum, so a single step up crosses from four digits to five and lands
    // exactly on the limit.
    form.goalArrows->setPosition(9999);
    EXPECT_EQ(goal->value(), 9999);
    // A step formats the number itself; a separator would make it text the model
    // cannot read back as a position.
    QTest::keyClick(goal, Qt::Key_Up);
    EXPECT_EQ(goal->text(), "10000");
    EXPECT_EQ(form.goalArrows->position(), 10000);
    EXPECT_EQ(form.goal->text(), "10000");
}

TEST_F(FormMirrorTest, KeyFilterSeesEveryTypedCharacterFirst) {
    QSpinBox* point = spin(form.point);
    typeInto(point, "a7b");
    // The 8 comes from the Backspace in typeInto. The letters are seen and then refused, which
    // leaves only the 7.
    EXPECT_EQ(form.keysSeen, (std::vector<char>{8, 'a', '7', 'b'}));
    EXPECT_EQ(point->text(), "7");

    // Keys that move or step are not characters; no filter sees them.
    form.keysSeen.clear();
    // Return ends the editing and makes 7 the position; Up then steps it to 8, and Left only moves
    // the cursor.
    QTest::keyClick(point, Qt::Key_Return);
    EXPECT_EQ(form.pointArrows->position(), 7);
    QTest::keyClick(point, Qt::Key_Up);
    QTest::keyClick(point, Qt::Key_Left);
    EXPECT_TRUE(form.keysSeen.empty());
    EXPECT_EQ(form.pointArrows->position(), 8);
    EXPECT_EQ(form.point->text(), "8");

    // An edit without a filter takes letters.
    QTest::keyClicks(widget<QLineEdit>(form.name), "Walk");
    EXPECT_EQ(form.name->text(), "Walk");
}

TEST_F(FormMirrorTest, OnlyAWholeNumberInRangeMovesThePosition) {
    QSpinBox* goal = spin(form.goal);
    struct Case {
        QString typed;
        int position;
    };
    // The cases run in order on one form, so each starts from the position the last one left: 50
    // is taken, then 20000, 0 and the empty text all leave it at 50.
    const Case cases[] = {
        {"50", 50}, {"20000", 50},  // out of range: the last valid position stands
        {"0", 50},  {"", 50},      {"10000", 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        typeInto(goal, c.typed);
        // While editing goes on, the box keeps even a text that will be refused; only Return
        // brings the valid number back.
        EXPECT_EQ(goal->text(), c.typed);
        QTest::keyClick(goal, Qt::Key_Return);
        EXPECT_EQ(form.goalArrows->position(), c.position);
        // Editing ended: the box shows the position again, and so does the edit.
        EXPECT_EQ(goal->text(), QString::number(c.position));
        EXPECT_EQ(form.goal->text(), std::to_string(c.position));
    }
}

TEST_F(FormMirrorTest, RadioButtonsFollowTheModelIncludingNoneChecked) {
    auto* none = widget<QRadioButton>(form.radios[0]);
    auto* hourly = widget<QRadioButton>(form.radios[1]);
    EXPECT_TRUE(none->isChecked());

    QTest::mouseClick(hourly, Qt::LeftButton);
    EXPECT_TRUE(form.radios[1]->checked());
    EXPECT_FALSE(form.radios[0]->checked());
    EXPECT_TRUE(hourly->isChecked());
    EXPECT_FALSE(none->isChecked());

    // A second click does not uncheck it.
    QTest::mouseClick(hourly, Qt::LeftButton);
    EXPECT_TRUE(form.radios[1]->checked());
    EXPECT_TRUE(hourly->isChecked());

    // Unchecking hourly must leave the whole group empty and not bring back none, which was
    // checked at the start.
    form.radios[1]->setChecked(false);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(widget<QRadioButton>(form.radios[i])->isChecked()) << i;
    }
}

TEST_F(FormMirrorTest, ModelChangesReachTheWidgets) {
    // Made before the widgets exist: they are built from the model as it stands.
    form.cancel->setVisible(false);
    ASSERT_NE(window(), nullptr);
    // isHidden() tells whether the widget itself was hidden. isVisible() would be false for every
    // control here, since the form is never shown.
    EXPECT_TRUE(widget(form.cancel)->isHidden());

    form.setCaption("3 : Walk");
    form.group->setCaption("");
    form.name->setText("Walk");
    // A carriage return with line feed must become a single line break, and the next call must
    // start a new line.
    form.memo->appendLines("one\r\ntwo");
    form.memo->appendLines("three");
    form.name->setVisible(false);

    EXPECT_EQ(window()->windowTitle(), "3 : Walk");
    EXPECT_EQ(widget<QGroupBox>(form.group)->title(), "");
    EXPECT_EQ(widget<QLineEdit>(form.name)->text(), "Walk");
    EXPECT_EQ(widget<QPlainTextEdit>(form.memo)->toPlainText(), "one\ntwo\nthree");
    EXPECT_TRUE(widget(form.name)->isHidden());
    form.name->setVisible(true);
    EXPECT_FALSE(widget(form.name)->isHidden());
}

TEST_F(FormMirrorTest, TabFollowsTabOrderWithinEachParent) {
    showAndActivate();
    form.focusControl(form.radios[0]);
    std::vector<std::string> visited;
    // There are eight tab stops, so the ninth round shows that Tab wraps round to the first.
    for (int i = 0; i < 9; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        visited.push_back(focused->objectName().toStdString());
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    // Parents come in their own tab order, cycle 0, group 1, panel 2, and the children of each by
    // theirs. The label, the memo and the hidden edit are no tab stops and do not appear.
    const std::vector<std::string> expected = {"none", "daily", "hourly", "name", "point",
                                               "goal", "ok",    "cancel", "none"};
    EXPECT_EQ(visited, expected);
}

TEST_F(FormMirrorTest, EnterPressesTheDefaultButtonAndEscapeDoesNothing) {
    showAndActivate();
    form.focusControl(form.name);
    QLineEdit* name = widget<QLineEdit>(form.name);
    ASSERT_EQ(QApplication::focusWidget(), name);

    // A QDialog closes on Escape by default, so the mirror has to hold that back.
    QTest::keyClick(name, Qt::Key_Escape);
    // Lets anything the key may have queued run before the checks that nothing happened.
    QApplication::processEvents();
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(form.closeQueries, 0);
    EXPECT_EQ(form.cancelClicks, 0);

    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(form.okClicks, 1);
    EXPECT_EQ(form.cancelClicks, 0);
}

// However OK is pressed, it sees the number the box would show once editing ends:
// the typed one when it is a whole number in range, else the last valid position.
TEST_F(FormMirrorTest, OkTakesTheTypedNumberHoweverItIsPressed) {
    showAndActivate();
    QSpinBox* goal = spin(form.goal);
    auto* ok = widget<QPushButton>(form.ok);
    struct Press {
        const char* how;
        std::function<void()> press;
    };
    const Press presses[] = {
        {"Alt+O", [&] { QTest::keyClick(goal, Qt::Key_O, Qt::AltModifier); }},
        {"Space",
         [&] {
             // Here the focus leaves the spin box before the key is pressed.
             ok->setFocus(Qt::TabFocusReason);
             QTest::keyClick(ok, Qt::Key_Space);
         }},
        {"click", [&] { QTest::mouseClick(ok, Qt::LeftButton); }},
    };
    struct Typed {
        QString text;
        int taken;
    };
    // In order: a refused number leaves the one taken before it.
    const Typed typed[] = {{"33", 33}, {"20000", 33}, {"", 33}, {"7", 7}};
    for (const Press& p : presses) {
        // Each way of pressing starts from 5, so the 7 left by the way before it cannot pass for a
        // result.
        form.goalArrows->setPosition(5);
        for (const Typed& t : typed) {
            SCOPED_TRACE(std::string(p.how) + " after typing '" + t.text.toStdString() + "'");
            goal->setFocus(Qt::OtherFocusReason);
            typeInto(goal, t.text);
            // okClicks runs on through all rounds, so each press is measured against the count
            // just before it.
            const int clicks = form.okClicks;
            p.press();
            // An accelerator clicks a moment later, as the button shows itself pressed.
            QTRY_COMPARE(form.okClicks, clicks + 1);
            EXPECT_EQ(form.goalAtOk, t.taken);
            EXPECT_EQ(goal->text(), QString::number(t.taken));
        }
    }
}

TEST_F(FormMirrorTest, FocusSelectsTheEditsText) {
    // Set before the form is shown, so the text is there to be selected when the focus arrives.
    form.name->setText("Walk");
    showAndActivate();
    form.focusControl(form.name);
    auto* name = widget<QLineEdit>(form.name);
    EXPECT_EQ(QApplication::focusWidget(), name);
    EXPECT_EQ(name->selectedText(), "Walk");
}

TEST_F(FormMirrorTest, WindowManagerCloseGoesThroughTheModel) {
    showAndActivate();
    // close() returns false when the window refuses. The model's query was asked once and said no,
    // so window and model both stay open.
    EXPECT_FALSE(window()->close());
    QApplication::processEvents();
    EXPECT_EQ(form.closeQueries, 1);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(form.showing());

    form.allowClose = true;
    window()->close();
    QApplication::processEvents();
    // The second attempt asks again instead of reusing the first answer, and this time both the
    // window and the model end up closed.
    EXPECT_EQ(form.closeQueries, 2);
    EXPECT_FALSE(window()->isVisible());
    EXPECT_FALSE(form.showing());
}

}  // namespace
