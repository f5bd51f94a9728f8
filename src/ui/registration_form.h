#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "model/slots.h"
#include "ui/idle_gate.h"
#include "widgets/registration_dialog.h"

class Application;
class Backend;
class Counter;
class OutcomeTeller;
class Session;

// The registration form of one action: what the dialog shows of it, what the person
// entered, and what its buttons do (through the counter). While it shows, the person is
// busy: nothing of another command runs meanwhile.
class RegistrationForm {
public:
    // `refreshMenus` brings the tray's menus up to date after a change.
    RegistrationForm(Application& app, Backend& backend, Session& session, Counter& counter,
                     OutcomeTeller& outcomes, IdleGate& gate, std::function<void()> refreshMenus);
    RegistrationForm(const RegistrationForm&) = delete;
    RegistrationForm& operator=(const RegistrationForm&) = delete;

    // Shows action `n` as the session holds it (a free slot with a fresh registration's
    // defaults).
    void open(int n);
    // The count menu's way in while no action is registered: the first free slot.
    void openFirstFree();
    void buttonPressed(DialogButton button);
    void hide();

    bool showing() const { return m_showing.has_value(); }
    // The action the form shows, and its title.
    int editedSlot() const { return m_slot; }
    const std::string& caption() const { return m_caption; }

private:
    // The action as the person has entered it in `fields`, on top of what the form showed.
    RewardSlot entered(const RegistrationFields& fields) const;

    Application& m_app;
    Backend& m_backend;
    Session& m_session;
    Counter& m_counter;
    OutcomeTeller& m_outcomes;
    IdleGate& m_gate;
    std::function<void()> m_refreshMenus;
    std::optional<IdleGate::Hold> m_showing;
    int m_slot = -1;
    std::string m_caption;
    RewardSlot m_shown;
    // The reminder as the form showed it, so that a value left alone (a bad one from the
    // file included) is kept as it is.
    bool m_shownReminderOn = false;
    std::string m_shownReminderText;
    std::array<bool, 7> m_shownReminderDays{};
    // The version lines: every opening adds them once more.
    std::string m_version;
};
