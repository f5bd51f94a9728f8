/*
 * Drives the dialog with simulated keys, mouse clicks and an accessibility action, then checks
 * both the widgets and the fields read back from it. The fixture builds a new dialog for each test
 * over the shared Qt backend and hands it two callbacks, which write button presses and close
 * requests into fixture members. A typical test sets fields, shows them through showWith, acts on
 * widgets found by name and compares the result with read(). The OK test also has read() run
 * inside the press callback, to catch what the program would get at that moment.
 */
#include "backends/qt/registration_dialog.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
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
#include "ui/registration_layout.h"

// The registration dialog on real widgets, built from the program's layout table alone:
// how it takes what the person types, clicks and presses, and what it hands back.
namespace {

class RegistrationDialogTest : public QtTest {
protected:
    // Both callbacks capture this and touch members declared after dialog, which are constructed
    // later than it. They may therefore run once the fixture is built, not while the dialog is
    // being constructed.
    RegistrationDialogTest()
        : dialog(RegistrationLayout(), {[this](DialogButton button) {
                                            pressed.push_back(button);
                                            // Reading here, during the press, shows the number
                                            // before any later event could end editing and change
                                            // it.
                                            if (readAtPress) {
                                                atPress = dialog.read();
                                            }
                                        },
                                        [this] {
                                            // The return value is the program's answer to a close
                                            // request; counting the calls shows that the dialog
                                            // really asked.
                                            ++closeAsks;
                                            return mayClose;
                                        }}) {}

    template <class W = QWidget>
    W* widget(const char* name) {
        // The cast gives null both for an unknown name and for a widget of another type. The
        // failure is recorded but null is still returned, because a fatal gtest assertion cannot
        // be used in a function that returns a value.
        auto* w = qobject_cast<W*>(dialog.widget(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Waits for the window to be active, since keyboard focus, and so QApplication::focusWidget(),
    // depends on it. A failed ASSERT leaves this helper but not the test that called it.
    void showWith(const RegistrationFields& fields, const char* focus = "nameEdit") {
        dialog.show(fields, focus);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.window()));
    }
    // Replaces the spin box's text by typing, as a user who selected it all would.
    static void typeInto(QSpinBox* box, const QString& text) {
        box->selectAll();
        // Deleting the selection is what empties the box when text is "", because keyClicks then
        // sends no key at all.
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
    }

    // Tests that leave this untouched rely on its defaults, such as the reminder being off and
    // Sunday being checked.
    RegistrationFields fields;
    RegistrationDialog dialog;
    std::vector<DialogButton> pressed;
    bool readAtPress = false;
    RegistrationFields atPress;
    int closeAsks = 0;
    // False by default, so a close request is refused until a test allows it.
    bool mayClose = false;
};

TEST_F(RegistrationDialogTest, WindowIsAFixedDialogWithoutCaptionButtonsInTheButtonFace) {
    QDialog* window = dialog.window();
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(window->minimumSize(), QSize(600, 256));
    EXPECT_EQ(window->maximumSize(), QSize(600, 256));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_EQ(window->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Button));
    // The layout's face is not installed here; the fallback must be what renders.
    EXPECT_EQ(QFontInfo(widget("nameEdit")->font()).family(), "IPAPGothic");
    for (const char* radio : {"noCycleRadio", "hourlyRadio", "reminderOnRadio"}) {
        // Qt's own exclusivity covers all radio buttons under one parent. With it off, unchecking
        // the others of a group is left to the dialog, which the choice test below checks.
        EXPECT_FALSE(widget<QRadioButton>(radio)->autoExclusive()) << radio;
    }
}

TEST_F(RegistrationDialogTest, ShowFillsEveryFieldAndHidesTheStatusWhenAsked) {
    fields.caption = "3 : Walk";
    fields.name = "Walk";
    fields.goalMessage = "ok";
    fields.pointsPerCount = 4;
    fields.goal = 40;
    // 168 hours is 7 times 24, so the weekly choice must come up checked. The two false flags
    // below select elapsedRadio and overRadio in the same way.
    fields.cycleHours = 168;
    fields.calendarCycle = false;
    fields.goalAtLeast = false;
    fields.reminderOn = true;
    fields.reminderTime = "07:30";
    fields.pointsNow = "8";
    fields.lastCount = "2006/08/17 10:00:00";
    fields.version = "one\ntwo\nthree";
    showWith(fields, "okButton");
    EXPECT_EQ(dialog.window()->windowTitle(), "3 : Walk");
    EXPECT_EQ(widget<QLineEdit>("nameEdit")->text(), "Walk");
    EXPECT_EQ(widget<QSpinBox>("pointsPerCountEdit")->value(), 4);
    EXPECT_EQ(widget<QSpinBox>("goalEdit")->text(), "40");
    EXPECT_TRUE(widget<QRadioButton>("weeklyRadio")->isChecked());
    EXPECT_FALSE(widget<QRadioButton>("noCycleRadio")->isChecked());
    // Tab enters a group of choices at its checked one only.
    EXPECT_TRUE(widget("weeklyRadio")->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(widget("noCycleRadio")->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(widget<QRadioButton>("elapsedRadio")->isChecked());
    EXPECT_TRUE(widget<QRadioButton>("overRadio")->isChecked());
    EXPECT_TRUE(widget<QRadioButton>("reminderOnRadio")->isChecked());
    EXPECT_EQ(widget<QLineEdit>("reminderTimeEdit")->text(), "07:30");
    EXPECT_EQ(widget<QLineEdit>("lastCountEdit")->text(), "2006/08/17 10:00:00");
    EXPECT_EQ(widget<QPlainTextEdit>("versionMemo")->toPlainText(), "one\ntwo\nthree");
    EXPECT_EQ(QApplication::focusWidget(), widget("okButton"));
    // What was shown is what reads back, nothing typed.
    const RegistrationFields read = dialog.read();
    EXPECT_EQ(read.name, "Walk");
    EXPECT_EQ(read.goal, 40);
    EXPECT_EQ(read.cycleHours, 168);
    EXPECT_FALSE(read.goalAtLeast);
    EXPECT_TRUE(read.reminderOn);

    // Shows the same dialog a second time, so widgets visible a moment ago must now be hidden. The
    // group box itself stays, with an empty title.
    fields.showCountStatus = false;
    showWith(fields);
    // isHidden() tells whether the widget itself was hidden, whatever the state of its parents.
    EXPECT_TRUE(widget("pointsNowEdit")->isHidden());
    EXPECT_TRUE(widget("lastCountEdit")->isHidden());
    EXPECT_FALSE(widget("countStatusGroup")->isHidden());
    EXPECT_EQ(widget<QGroupBox>("countStatusGroup")->title(), "");
    dialog.hide();
    EXPECT_FALSE(dialog.window()->isVisible());
}

TEST_F(RegistrationDialogTest, SpinBoxesShowTheirRangeAndStepWithoutSeparators) {
    QSpinBox* point = widget<QSpinBox>("pointsPerCountEdit");
    QSpinBox* goal = widget<QSpinBox>("goalEdit");
    EXPECT_EQ(std::make_pair(point->minimum(), point->maximum()), std::make_pair(1, 10));
    EXPECT_EQ(goal->maximum(), 10000);
    // One step below the maximum, so a single Up lands on 10000, where the German locale would put
    // a separator.
    fields.goal = 9999;
    showWith(fields);
    // A step formats the number itself; a separator would make it text the program
    // cannot read back.
    QTest::keyClick(goal, Qt::Key_Up);
    EXPECT_EQ(goal->text(), "10000");
    EXPECT_EQ(dialog.read().goal, 10000);
}

TEST_F(RegistrationDialogTest, EachEditTakesOnlyWhatItsRowAccepts) {
    showWith(fields);
    QSpinBox* point = widget<QSpinBox>("pointsPerCountEdit");
    typeInto(point, "a7b");
    EXPECT_EQ(point->text(), "7");
    // Return ends editing with 7 as the value, so the Up that follows gives 8.
    QTest::keyClick(point, Qt::Key_Return);
    QTest::keyClick(point, Qt::Key_Up);
    EXPECT_EQ(dialog.read().pointsPerCount, 8);

    // The times of a reminder: digits, the colon and the comma between them, and typing
    // them means the reminder is wanted.
    auto* time = widget<QLineEdit>("reminderTimeEdit");
    // The reminder must start off, or finding it on after the typing would prove nothing.
    ASSERT_FALSE(widget<QRadioButton>("reminderOnRadio")->isChecked());
    // The x and the space are dropped, leaving "7:30". The next keys go on at the end of that text
    // and lose their semicolon.
    QTest::keyClicks(time, "7x:3 0");
    EXPECT_EQ(time->text(), "7:30");
    QTest::keyClicks(time, ",21;:00");
    EXPECT_EQ(time->text(), "7:30,21:00");
    EXPECT_TRUE(widget<QRadioButton>("reminderOnRadio")->isChecked());
    EXPECT_FALSE(widget<QRadioButton>("reminderOffRadio")->isChecked());

    // An edit without a filter takes letters.
    QTest::keyClicks(widget<QLineEdit>("nameEdit"), "Walk");
    const RegistrationFields read = dialog.read();
    EXPECT_EQ(read.name, "Walk");
    EXPECT_EQ(read.reminderTime, "7:30,21:00");
    EXPECT_TRUE(read.reminderOn);
    // Each day of the week is a check box of its own.
    auto* sunday = widget<QCheckBox>("reminderSundayCheck");
    // Sunday is the last of the seven days, so unchecking it clears index 6 and leaves the other
    // six true.
    ASSERT_TRUE(sunday->isChecked());
    QTest::mouseClick(sunday, Qt::LeftButton);
    EXPECT_EQ(dialog.read().reminderDays,
              (std::array<bool, 7>{true, true, true, true, true, true, false}));
}

TEST_F(RegistrationDialogTest, OnlyAWholeNumberInRangeCounts) {
    showWith(fields);
    QSpinBox* goal = widget<QSpinBox>("goalEdit");
    struct Case {
        QString typed;
        int value;
    };
    // The order matters, as a refused entry falls back on the value before it: 20000, 0 and the
    // empty text each return to 50, while 10000, the maximum, is accepted.
    const Case cases[] = {
        {"50", 50}, {"20000", 50},  // out of range: the last that counted stands
        {"0", 50},  {"", 50},      {"10000", 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        typeInto(goal, c.typed);
        // While editing goes on, the box keeps even an unacceptable number as typed; Return is
        // what replaces it.
        EXPECT_EQ(goal->text(), c.typed);
        QTest::keyClick(goal, Qt::Key_Return);
        // Editing ended: the box shows what counts.
        EXPECT_EQ(goal->text(), QString::number(c.value));
        EXPECT_EQ(dialog.read().goal, c.value);
    }
}

TEST_F(RegistrationDialogTest, AChoiceClickedOrPressedByAReaderIsTheOneOfItsGroup) {
    showWith(fields);
    auto* none = widget<QRadioButton>("noCycleRadio");
    auto* hourly = widget<QRadioButton>("hourlyRadio");
    QTest::mouseClick(hourly, Qt::LeftButton);
    EXPECT_TRUE(hourly->isChecked());
    EXPECT_FALSE(none->isChecked());
    // A second click does not uncheck it, and the other groups keep theirs.
    QTest::mouseClick(hourly, Qt::LeftButton);
    EXPECT_TRUE(hourly->isChecked());
    EXPECT_TRUE(widget<QRadioButton>("calendarRadio")->isChecked());
    EXPECT_EQ(dialog.read().cycleHours, 1);

    // Goes through the accessibility interface as a screen reader does, without a mouse event, so
    // the group must react to the choice itself and not to the click.
    QAccessibleInterface* daily = QAccessible::queryAccessibleInterface(widget("dailyRadio"));
    ASSERT_NE(daily, nullptr);
    EXPECT_EQ(daily->role(), QAccessible::RadioButton);
    QAccessibleActionInterface* press = daily->actionInterface();
    ASSERT_NE(press, nullptr);
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(daily->state().checked);
    EXPECT_FALSE(hourly->isChecked());
    EXPECT_EQ(dialog.read().cycleHours, 24);
}

TEST_F(RegistrationDialogTest, EnterPressesTheDefaultButtonAndEscapeDoesNothing) {
    showWith(fields);
    QLineEdit* name = widget<QLineEdit>("nameEdit");
    ASSERT_EQ(QApplication::focusWidget(), name);
    QTest::keyClick(name, Qt::Key_Escape);
    // Lets queued events run first, so that a close or press arriving late would still be noticed.
    QApplication::processEvents();
    EXPECT_TRUE(dialog.window()->isVisible());
    EXPECT_TRUE(pressed.empty());
    EXPECT_EQ(closeAsks, 0);
    QTest::keyClick(name, Qt::Key_Return);
    // Comparing the whole list also proves that Return pressed the button exactly once.
    EXPECT_EQ(pressed, std::vector<DialogButton>{DialogButton::Ok});
    QTest::mouseClick(widget("deleteButton"), Qt::LeftButton);
    EXPECT_EQ(pressed.back(), DialogButton::Delete);
}

// However OK is pressed, the program reads the number the box would show once editing
// ends: the typed one when it is a whole number in range, else the last that counted.
TEST_F(RegistrationDialogTest, OkReadsTheTypedNumberHoweverItIsPressed) {
    readAtPress = true;
    QSpinBox* goal = widget<QSpinBox>("goalEdit");
    auto* ok = widget<QPushButton>("okButton");
    struct Press {
        const char* how;
        std::function<void()> press;
    };
    // Alt+O is sent while the number box has focus, whereas Space first moves focus to the button.
    // The number must come out the same either way.
    const Press presses[] = {
        {"Alt+O", [&] { QTest::keyClick(goal, Qt::Key_O, Qt::AltModifier); }},
        {"Space",
         [&] {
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
        // Each way of pressing starts again from 5, which no row expects, so a press that ignored
        // the typing would fail at the first row.
        fields.goal = 5;
        showWith(fields);
        for (const Typed& t : typed) {
            SCOPED_TRACE(std::string(p.how) + " after typing '" + t.text.toStdString() + "'");
            // The previous press may have left focus on the button, so it goes back to the box
            // before typing.
            goal->setFocus(Qt::OtherFocusReason);
            typeInto(goal, t.text);
            // The list grows over all rounds, so the wait below looks for one more entry than
            // there was before this press.
            const std::size_t presses = pressed.size();
            p.press();
            // An accelerator clicks a moment later, as the button shows itself pressed.
            QTRY_COMPARE(pressed.size(), presses + 1);
            // The first check is on what the callback read during the press, the second on what
            // the box shows afterwards; both must agree.
            EXPECT_EQ(atPress.goal, t.taken);
            EXPECT_EQ(goal->text(), QString::number(t.taken));
        }
    }
}

TEST_F(RegistrationDialogTest, FocusSelectsTheEditsText) {
    fields.name = "Walk";
    showWith(fields, "nameEdit");
    auto* name = widget<QLineEdit>("nameEdit");
    EXPECT_EQ(QApplication::focusWidget(), name);
    EXPECT_EQ(name->selectedText(), "Walk");
}

TEST_F(RegistrationDialogTest, AWindowManagersCloseIsTheProgramsToDecide) {
    showWith(fields);
    // close() returns false when the window refuses the close event, here because mayClose is
    // still false.
    EXPECT_FALSE(dialog.window()->close());
    QApplication::processEvents();
    EXPECT_EQ(closeAsks, 1);
    EXPECT_TRUE(dialog.window()->isVisible());

    mayClose = true;
    dialog.window()->close();
    QApplication::processEvents();
    // An earlier refusal is not remembered: the second attempt asks again, and this time the
    // window goes away.
    EXPECT_EQ(closeAsks, 2);
    EXPECT_FALSE(dialog.window()->isVisible());
}

}  // namespace
