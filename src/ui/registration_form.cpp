/*
 * Lays out the window that edits one slot, fills it from a slot record and reads the entries back
 * into a new one. showSlot keeps a copy of the record it shows, and entered starts from that copy,
 * so showSlot has to come first and values without an editable field survive. The form stores
 * nothing itself: button presses and messages go to the OnButton and OnMessage callbacks, and
 * their owner decides what follows.
 */
#include "ui/registration_form.h"

#include "base/language.h"
#include "model/registration_rules.h"
#include "model/remind_at.h"
#include "widgets/application.h"
#include "widgets/backend.h"

namespace {

// Kept untranslated because it is passed to Tr in two places: when the group is built and each
// time showSlot brings the caption back.
constexpr const char* CountStatusCaption = TrNoop("カウント状況");

// An edit that stands in for a label: no border, flat, in the button-face colour, and
// to a screen reader the label of the field beside it.
void makeLabel(TEdit* edit, TControl* field) {
    edit->setBordered(false);
    edit->setButtonFace(true);
    // Leaves the label out of the Tab sequence, so the keyboard moves between real fields only.
    edit->setTabStop(false);
    edit->setLabelFor(field);
}

}  // namespace

// Positions are fixed, and those of a child count from its group's corner: the first cycle button
// lies at 8,16 inside a group that lies at 8,88. The texts and values set here are only a start;
// showSlot replaces them.
RegistrationForm::RegistrationForm() : TForm("registrationForm", 600, 232, Tr(ApplicationTitle)) {
    setFont({"ＭＳ Ｐゴシック", 12, "IPAPGothic"});
    setButtonFace(true);

    titleBevel = add<TBevel>("titleBevel", TRect{0, 0, 600, 232});

    actionGroup = add<TGroupBox>("actionGroup", TRect{8, 8, 584, 72}, "Plaudex");
    actionGroup->setTabOrder(6);
    actionLabel = actionGroup->add<TEdit>("actionLabel", TRect{8, 18, 56, 18}, Tr("アクション"));
    actionLabel->setTabOrder(6);
    nameEdit = actionGroup->add<TEdit>("nameEdit", TRect{72, 16, 440, 20});
    // Tab numbers follow the way the form is filled in, not the order of creation: name 0, points
    // 1, message 2, goal 3, and then the two spin controls.
    nameEdit->setTabOrder(0);
    // The group's title says nothing of a field: each says what it holds, and the two
    // numbers, which have no label on screen, show it as a tip too.
    nameEdit->setAccessibleName(Tr("アクション名"));
    makeLabel(actionLabel, nameEdit);
    pointsPerCountEdit = actionGroup->add<TEdit>("pointsPerCountEdit", TRect{520, 16, 40, 20}, "1");
    pointsPerCountEdit->setTabOrder(1);
    pointsPerCountEdit->setAccessibleName(Tr("1回のポイント"));
    pointsPerCountEdit->setHint(pointsPerCountEdit->accessibleName());
    pointsPerCountEdit->OnKeyPress = [](TObject*, char& key) {
        // Digits and Backspace only, as the spin box's edit takes them.
        if (key != 8 && (key < '0' || key > '9')) {
            // The key comes by reference, so setting it to zero drops the keystroke. The filter
            // looks at single characters, not at the resulting number; the range is the spin
            // control's matter.
            key = '\0';
        }
    };
    pointsPerCountSpin = actionGroup->add<TUpDown>("pointsPerCountSpin", TRect{560, 16, 16, 20},
                                                   pointsPerCountEdit, PointMin, PointMax, 1);
    pointsPerCountSpin->setTabOrder(5);
    messageLabel = actionGroup->add<TEdit>("messageLabel", TRect{8, 42, 56, 18}, Tr("メッセージ"));
    messageLabel->setTabOrder(7);
    goalMessageEdit = actionGroup->add<TEdit>("goalMessageEdit", TRect{72, 40, 440, 20});
    goalMessageEdit->setTabOrder(2);
    goalMessageEdit->setAccessibleName(Tr("達成メッセージ"));
    makeLabel(messageLabel, goalMessageEdit);
    // The starting text equals GoalMax, the position the spin control below starts at.
    goalEdit = actionGroup->add<TEdit>("goalEdit", TRect{520, 40, 40, 20}, "10000");
    goalEdit->setTabOrder(3);
    goalEdit->setAccessibleName(Tr("目標ポイント"));
    goalEdit->setHint(goalEdit->accessibleName());
    goalSpin = actionGroup->add<TUpDown>("goalSpin", TRect{560, 40, 16, 20}, goalEdit, GoalMin,
                                         GoalMax, GoalMax);
    goalSpin->setTabOrder(4);

    cycleGroup = add<TGroupBox>("cycleGroup", TRect{8, 88, 280, 40}, Tr("サイクル"));
    cycleGroup->setTabOrder(0);
    // The last argument is the cycle in hours: 0, 1, 24 or 168. showSlot and entered spell out the
    // same numbers, so a new cycle has to be added in all three places.
    noCycleRadio =
        cycleGroup->add<TRadioButton>("noCycleRadio", TRect{8, 16, 60, 17}, Tr("なし"), 0);
    noCycleRadio->setTabOrder(0);
    noCycleRadio->setChecked(true);
    hourlyRadio = cycleGroup->add<TRadioButton>("hourlyRadio", TRect{76, 16, 60, 17}, "Hourly", 1);
    hourlyRadio->setTabOrder(1);
    dailyRadio = cycleGroup->add<TRadioButton>("dailyRadio", TRect{144, 16, 60, 17}, "Daily", 24);
    dailyRadio->setTabOrder(3);
    weeklyRadio =
        cycleGroup->add<TRadioButton>("weeklyRadio", TRect{212, 16, 60, 17}, "Weekly", 168);
    weeklyRadio->setTabOrder(2);

    versionMemo = add<TMemo>("versionMemo", TRect{312, 92, 88, 36});
    versionMemo->setBordered(false);
    versionMemo->setButtonFace(true);
    versionMemo->setTabStop(false);
    versionMemo->setTabOrder(7);
    versionMemo->setAccessibleName(Tr("バージョン"));

    countStatusGroup =
        add<TGroupBox>("countStatusGroup", TRect{408, 88, 184, 40}, Tr(CountStatusCaption));
    countStatusGroup->setTabOrder(3);
    lastCountEdit = countStatusGroup->add<TEdit>("lastCountEdit", TRect{8, 14, 120, 20});
    pointsNowEdit = countStatusGroup->add<TEdit>("pointsNowEdit", TRect{136, 14, 40, 20});
    // These two only display. entered does not read them; the points and the last count come back
    // from the kept copy.
    for (TEdit* status : {lastCountEdit, pointsNowEdit}) {
        status->setReadOnly(true);
        status->setButtonFace(true);
        status->setTabStop(false);
    }
    lastCountEdit->setTabOrder(0);
    pointsNowEdit->setTabOrder(1);
    lastCountEdit->setAccessibleName(Tr("最後にカウントした日時"));
    pointsNowEdit->setAccessibleName(Tr("現在のポイント"));

    cycleTypeGroup = add<TGroupBox>("cycleTypeGroup", TRect{8, 136, 168, 40}, Tr("サイクルタイプ"));
    cycleTypeGroup->setTabOrder(1);
    calendarRadio =
        cycleTypeGroup->add<TRadioButton>("calendarRadio", TRect{8, 16, 72, 17}, Tr("周期タイプ"));
    calendarRadio->setTabOrder(0);
    calendarRadio->setChecked(true);
    elapsedRadio =
        cycleTypeGroup->add<TRadioButton>("elapsedRadio", TRect{88, 16, 72, 17}, Tr("経過タイプ"));
    elapsedRadio->setTabOrder(1);

    goalRuleGroup = add<TGroupBox>("goalRuleGroup", TRect{184, 136, 168, 40}, Tr("達成判断"));
    goalRuleGroup->setTabOrder(2);
    atLeastRadio =
        goalRuleGroup->add<TRadioButton>("atLeastRadio", TRect{8, 16, 72, 17}, Tr("以上（>=）"));
    atLeastRadio->setTabOrder(0);
    atLeastRadio->setChecked(true);
    overRadio =
        goalRuleGroup->add<TRadioButton>("overRadio", TRect{88, 16, 72, 17}, Tr("より大（>）"));
    overRadio->setTabOrder(1);

    buttonPanel = add<TPanel>("buttonPanel", TRect{360, 136, 232, 40}, TBevelCut::bvSpace,
                              TBevelCut::bvLowered);
    buttonPanel->setTabOrder(5);
    deleteButton = buttonPanel->add<TButton>("deleteButton", TRect{8, 8, 48, 24}, "&Delete");
    deleteButton->setTabOrder(0);
    // All four buttons only report which one was pressed; none closes the form or changes a slot
    // here.
    deleteButton->OnClick = [this](TObject*) { pressed(Button::Delete); };
    cancelButton = buttonPanel->add<TButton>("cancelButton", TRect{64, 8, 48, 24}, "&Cancel");
    cancelButton->setTabOrder(1);
    cancelButton->OnClick = [this](TObject*) { pressed(Button::Cancel); };
    resetButton = buttonPanel->add<TButton>("resetButton", TRect{120, 8, 48, 24}, "&Reset");
    resetButton->setTabOrder(2);
    resetButton->OnClick = [this](TObject*) { pressed(Button::Reset); };
    okButton = buttonPanel->add<TButton>("okButton", TRect{176, 8, 48, 24}, "&OK", true);
    okButton->setTabOrder(3);
    okButton->OnClick = [this](TObject*) { pressed(Button::Ok); };

    // Below everything that was there before, so no control moves for it.
    reminderGroup = add<TGroupBox>("reminderGroup", TRect{8, 184, 584, 40}, Tr("リマインダー"));
    reminderGroup->setTabOrder(8);
    reminderOffRadio =
        reminderGroup->add<TRadioButton>("reminderOffRadio", TRect{8, 16, 60, 17}, Tr("しない"));
    reminderOffRadio->setTabOrder(0);
    reminderOffRadio->setChecked(true);
    reminderOnRadio = reminderGroup->add<TRadioButton>("reminderOnRadio", TRect{76, 16, 180, 17},
                                                       Tr("毎日この時刻に通知(&T)"));
    reminderOnRadio->setTabOrder(1);
    reminderTimeEdit = reminderGroup->add<TEdit>("reminderTimeEdit", TRect{264, 14, 48, 20});
    reminderTimeEdit->setTabOrder(2);
    reminderTimeEdit->setAccessibleName(Tr("通知する時刻 (HH:MM)"));
    reminderTimeEdit->setHint(reminderTimeEdit->accessibleName());
    reminderTimeEdit->OnKeyPress = [this](TObject*, char& key) {
        // Digits, the colon and Backspace; typing a time means the reminder is wanted.
        if (key != 8 && key != ':' && (key < '0' || key > '9')) {
            key = '\0';
        } else if (key != 8) {
            // Reached for digits and the colon. Backspace passes without touching the choice, so
            // erasing the time does not switch the reminder on.
            reminderOnRadio->setChecked(true);
        }
    };
}

void RegistrationForm::pressed(Button button) {
    // An empty callback would throw when called, so a press without a listener does nothing.
    if (OnButton) {
        OnButton(button);
    }
}

// Every message goes to the callback and nowhere else; without one it is dropped.
void RegistrationForm::Dispatch(TMessage& message) {
    if (OnMessage) {
        OnMessage(message);
    }
}

void RegistrationForm::showSlot(int n, const RewardSlot& slot, bool showCountStatus,
                                const std::string& versionText) {
    m_slot = n;
    // The whole record is kept, because the form has no editable field for some of it, such as the
    // points.
    m_shown = slot;
    nameEdit->setText(slot.name);
    goalMessageEdit->setText(slot.goalMessage);
    // Values the form never produces (a hand-edited Point 50) show clamped to the
    // range, and OK stores what shows.
    pointsPerCountSpin->setPosition(slot.pointsPerCount);
    goalSpin->setPosition(slot.goal);
    pointsNowEdit->setText(std::to_string(slot.points));
    lastCountEdit->setText(slot.lastCountAt);

    // The values are filled in either way and only hidden. The group box itself stays, with an
    // empty caption, so the layout does not shift.
    pointsNowEdit->setVisible(showCountStatus);
    lastCountEdit->setVisible(showCountStatus);
    countStatusGroup->setCaption(showCountStatus ? Tr(CountStatusCaption) : "");

    switch (slot.cycleHours) {
        case 1:
            hourlyRadio->setChecked(true);
            break;
        case 24:
            dailyRadio->setChecked(true);
            break;
        case 168:
            weeklyRadio->setChecked(true);
            break;
        // Any other number of hours, say 12, shows as no cycle, and entered then returns 0 for it.
        default:
            noCycleRadio->setChecked(true);
            break;
    }
    // Both buttons of each pair are set outright, so the result does not depend on what the
    // previous slot left checked.
    calendarRadio->setChecked(slot.calendarCycle);
    elapsedRadio->setChecked(!slot.calendarCycle);
    atLeastRadio->setChecked(slot.goalAtLeast);
    overRadio->setChecked(!slot.goalAtLeast);

    // A value that is no time of day shows as it is, switched off, as the program takes it.
    m_shownReminderOn = ParseRemindAt(slot.remindAt).kind == RemindAtValue::Kind::On;
    // Together with the flag above, this is the starting point entered compares with to see
    // whether the reminder was edited.
    m_shownReminderText = slot.remindAt;
    reminderOnRadio->setChecked(m_shownReminderOn);
    reminderOffRadio->setChecked(!m_shownReminderOn);
    reminderTimeEdit->setText(slot.remindAt);

    setCaption(std::to_string(n) + " : " + slot.name);
    versionMemo->appendLines(versionText);
    Show();
    // A free slot starts in the name field, a registered one on OK. The cast is needed because the
    // two branches have different pointer types; with one turned into the base class, the other
    // converts to it.
    focusControl(nameEdit->text().empty() ? static_cast<TWinControl*>(nameEdit) : okButton);
}

// Collects what the fields hold now without judging it: an empty name or a time that is none is
// returned as typed, for the caller to check.
RewardSlot RegistrationForm::entered() const {
    // Starting from the shown record carries along everything not assigned below.
    RewardSlot entered = m_shown;
    entered.name = TrimName(nameEdit->text());
    // Unlike the name, the message is taken exactly as typed, with any spaces around it.
    entered.goalMessage = goalMessageEdit->text();
    entered.pointsPerCount = pointsPerCountSpin->position();
    entered.goal = goalSpin->position();
    // The first checked button wins, and with none of the three checked the result is 0, no cycle.
    entered.cycleHours = hourlyRadio->checked()   ? 1
                         : dailyRadio->checked()  ? 24
                         : weeklyRadio->checked() ? 168
                                                  : 0;
    entered.calendarCycle = calendarRadio->checked();
    entered.goalAtLeast = atLeastRadio->checked();
    const bool on = reminderOnRadio->checked();
    const std::string time = TrimName(reminderTimeEdit->text());
    // The stored text is replaced only after an edit. A stored "soon" shows switched off; left
    // alone, both comparisons find no difference and "soon" is kept. Switching "08:30" off stores
    // an empty text, and changing it to "09:00" while on stores "09:00".
    if (on != m_shownReminderOn || time != m_shownReminderText) {
        entered.remindAt = on ? time : "";
    }
    return entered;
}
