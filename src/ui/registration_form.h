#pragma once

#include <functional>
#include <string>

#include "base/language.h"
#include "model/slots.h"
#include "widgets/controls.h"
#include "widgets/forms.h"

// Shown through Tr(): the title of boxes, the tray and the form.
inline constexpr const char* ApplicationTitle = TrNoop("Plaudexカウンタ");

// The registration form of one action: its controls and their layout, what it shows and
// what the person entered. It decides nothing; the tray controller handles its buttons.
// Being the program's one window, it is also where the backends deliver the tray icon's
// messages.
class RegistrationForm : public TForm {
public:
    enum class Button { Ok, Delete, Reset, Cancel };

    RegistrationForm();

    // Fills the controls from `slot` (action `n`) and shows the form.
    void showSlot(int n, const RewardSlot& slot, bool showCountStatus,
                  const std::string& versionText);
    // The action the form shows.
    int editedSlot() const { return m_slot; }
    // The action as the form showed it, and as the person has entered it now.
    const RewardSlot& shown() const { return m_shown; }
    RewardSlot entered() const;

    std::function<void(Button)> OnButton;
    // A window message for the program (the tray icon's).
    std::function<void(TMessage&)> OnMessage;
    void Dispatch(TMessage& message) override;

    TBevel* titleBevel = nullptr;
    TGroupBox* actionGroup = nullptr;
    TEdit* actionLabel = nullptr;
    TEdit* nameEdit = nullptr;
    TEdit* pointsPerCountEdit = nullptr;
    TUpDown* pointsPerCountSpin = nullptr;
    TEdit* messageLabel = nullptr;
    TEdit* goalMessageEdit = nullptr;
    TEdit* goalEdit = nullptr;
    TUpDown* goalSpin = nullptr;
    TGroupBox* cycleGroup = nullptr;
    TRadioButton* noCycleRadio = nullptr;
    TRadioButton* hourlyRadio = nullptr;
    TRadioButton* dailyRadio = nullptr;
    TRadioButton* weeklyRadio = nullptr;
    TMemo* versionMemo = nullptr;
    TGroupBox* countStatusGroup = nullptr;
    TEdit* lastCountEdit = nullptr;
    TEdit* pointsNowEdit = nullptr;
    TGroupBox* cycleTypeGroup = nullptr;
    TRadioButton* calendarRadio = nullptr;
    TRadioButton* elapsedRadio = nullptr;
    TGroupBox* goalRuleGroup = nullptr;
    TRadioButton* atLeastRadio = nullptr;
    TRadioButton* overRadio = nullptr;
    TPanel* buttonPanel = nullptr;
    TButton* deleteButton = nullptr;
    TButton* cancelButton = nullptr;
    TButton* resetButton = nullptr;
    TButton* okButton = nullptr;
    TGroupBox* reminderGroup = nullptr;
    TRadioButton* reminderOffRadio = nullptr;
    TRadioButton* reminderOnRadio = nullptr;
    TEdit* reminderTimeEdit = nullptr;

private:
    void pressed(Button button);

    int m_slot = -1;
    RewardSlot m_shown;
    // The reminder as the controls showed it, so that a value left alone (a bad one from
    // the file included) is kept as it is.
    bool m_shownReminderOn = false;
    std::string m_shownReminderText;
};
