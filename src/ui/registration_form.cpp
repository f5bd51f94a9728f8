/*
 * Fills the dialog from one slot and turns a pressed button into a call on the counter. open()
 * keeps the slot as it was shown, and entered() lays the dialog's values over that copy, so
 * whatever the dialog has no field for passes through unchanged. The hold on the idle gate lasts
 * from open() to hide() and also decides whether a button press counts. Once a change is told, the
 * dialog closes before the menus are refreshed; a refused OK leaves it open for correction.
 */
#include "ui/registration_form.h"

#include <algorithm>

#include "base/date_time.h"
#include "model/registration_rules.h"
#include "model/remind_at.h"
#include "service/counter.h"
#include "service/session.h"
#include "ui/outcome_teller.h"
#include "ui/program_names.h"
#include "widgets/application.h"
#include "widgets/backend.h"

namespace {

// The memo's lines as a multi-line editor holds them: LF between them.
std::string linesOf(const std::string& text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // Takes the LF of a CR LF pair along with its CR, so the pair gives one break:
            // "a\r\nb\rc" becomes "a\nb\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            lines += '\n';
        } else {
            lines += text[i];
        }
    }
    return lines;
}

}  // namespace

// The references must outlive the form. refreshMenus is called without a check, so an empty
// function would throw std::bad_function_call after a change.
RegistrationForm::RegistrationForm(Application& app, Backend& backend, Session& session,
                                   Counter& counter, OutcomeTeller& outcomes, IdleGate& gate,
                                   std::function<void()> refreshMenus)
    : m_app(app),
      m_backend(backend),
      m_session(session),
      m_counter(counter),
      m_outcomes(outcomes),
      m_gate(gate),
      m_refreshMenus(std::move(refreshMenus)) {}

// Tries the slots from 0 upwards; with all of them registered, nothing opens.
void RegistrationForm::openFirstFree() {
    for (int n = 0; n < SlotCount; ++n) {
        if (!m_session.actions()[n].registered()) {
            open(n);
            return;
        }
    }
}

void RegistrationForm::open(int n) {
    const RewardSlot& slot = m_counter.slotForForm(n);
    m_slot = n;
    m_shown = slot;
    RegistrationFields fields;
    fields.name = slot.name;
    fields.goalMessage = slot.goalMessage;
    // Values the form never produces (a hand-edited Point 50) show clamped to the range,
    // and OK stores what shows.
    fields.pointsPerCount = std::clamp(slot.pointsPerCount, PointMin, PointMax);
    fields.goal = std::clamp(slot.goal, GoalMin, GoalMax);
    fields.pointsNow = std::to_string(slot.points);
    fields.lastCount = slot.lastCountAt;
    fields.showCountStatus = m_session.settings().showCountStatus;
    // Only these three lengths have a radio button. Another one, say 48, shows as 0 (no cycle),
    // and OK then stores that 0.
    fields.cycleHours = slot.cycleHours == 1 || slot.cycleHours == 24 || slot.cycleHours == 168
                            ? slot.cycleHours
                            : 0;
    fields.calendarCycle = slot.calendarCycle;
    fields.goalAtLeast = slot.goalAtLeast;
    // A value that is no time of day, or days that are none, show as they are, switched
    // off, as the program takes them; days it cannot read show as every day.
    m_shownReminderOn = ScheduleOf(slot.remindAt, slot.remindDays).on();
    m_shownReminderText = slot.remindAt;
    const RemindDaysValue days = ParseRemindDays(slot.remindDays);
    m_shownReminderDays = days.kind == RemindDaysValue::Kind::Invalid ? EveryDay : days.days;
    fields.reminderOn = m_shownReminderOn;
    fields.reminderTime = slot.remindAt;
    fields.reminderDays = m_shownReminderDays;
    m_caption = std::to_string(n) + " : " + slot.name;
    fields.caption = m_caption;
    const std::string version = linesOf(ProgramVersionText());
    m_version = m_version.empty() ? version : m_version + "\n" + version;
    fields.version = m_version;
    // The second argument is a control name from RegistrationLayout(), so a rename there must be
    // repeated here.
    m_backend.showDialog(fields, fields.name.empty() ? "nameEdit" : "okButton");
    // Opening another slot while the form shows keeps the hold already taken. A first hold is
    // taken only after showDialog() returns, so a throw there leaves the gate free.
    if (!m_showing) {
        m_showing = m_gate.hold();
    }
}

RewardSlot RegistrationForm::entered(const RegistrationFields& fields) const {
    RewardSlot entered = m_shown;
    entered.name = TrimName(fields.name);
    entered.goalMessage = fields.goalMessage;
    entered.pointsPerCount = fields.pointsPerCount;
    entered.goal = fields.goal;
    entered.cycleHours = fields.cycleHours;
    entered.calendarCycle = fields.calendarCycle;
    entered.goalAtLeast = fields.goalAtLeast;
    // What the person left alone stays as the file holds it, bad bytes included; what
    // they changed is written the way the program writes it ("08:00,21:00", "Mon,Fri").
    const std::string time = TrimName(fields.reminderTime);
    const bool reminderChanged =
        fields.reminderOn != m_shownReminderOn || time != m_shownReminderText;
    if (reminderChanged) {
        const RemindAtValue typed = ParseRemindAt(time);
        // Switched off clears the times, readable times are written in normal form, and anything
        // else is kept as typed.
        entered.remindAt = !fields.reminderOn                      ? ""
                           : typed.kind == RemindAtValue::Kind::On ? FormatRemindAt(typed.times)
                                                                   : time;
    }
    // Unreadable days were shown as every day, so an untouched row looks unchanged. Their text is
    // replaced only when the days or the rest of the reminder were edited.
    const bool daysUnreadable =
        ParseRemindDays(m_shown.remindDays).kind == RemindDaysValue::Kind::Invalid;
    if (fields.reminderDays != m_shownReminderDays || (reminderChanged && daysUnreadable)) {
        entered.remindDays = FormatRemindDays(fields.reminderDays);
    }
    return entered;
}

void RegistrationForm::buttonPressed(DialogButton button) {
    if (!showing()) {
        return;
    }
    // As before any command: a change made to the file outside is taken first.
    m_app.beforeCommand();
    const int n = m_slot;
    switch (button) {
        case DialogButton::Ok: {
            const RegistrationFields fields = m_backend.readDialog();
            const bool anyDay = std::any_of(fields.reminderDays.begin(), fields.reminderDays.end(),
                                            [](bool on) { return on; });
            // Returning here, as after a refusal below, leaves the dialog open with its entries.
            if (fields.reminderOn && !anyDay) {
                m_app.tell(Tr("通知する曜日を少なくとも1つ選んでください。"));
                return;
            }
            // m_shown is written only in open(), so this passes the slot as the person saw it,
            // even if beforeCommand() has just taken in a newer file.
            const Counter::RegistrationOutcome outcome =
                m_counter.saveRegistration(n, m_shown, entered(fields));
            if (!outcome.refused.empty()) {
                m_app.tell(outcome.refused);
                return;
            }
            m_outcomes.tell(outcome);
            break;
        }
        case DialogButton::Delete:
            m_outcomes.tell(m_counter.deleteRegistration(n));
            break;
        case DialogButton::Reset:
            // The points come from the session after beforeCommand(), since those in m_shown may
            // be older.
            m_outcomes.tell(m_counter.resetPoints(n, NowText(), m_session.actions().at(n).points));
            break;
        case DialogButton::Cancel:
            hide();
            return;
    }
    hide();
    m_refreshMenus();
}

void RegistrationForm::hide() {
    // The dialog goes first and the hold after it, so the gate stays held while the form is still
    // up.
    m_backend.hideDialog();
    m_showing.reset();
}
