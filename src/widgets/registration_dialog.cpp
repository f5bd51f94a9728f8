/*
 * Ties the rows of a dialog's layout table to the one RegistrationFields value they show and edit.
 * The accessors pick a member by Field, and the functions that take a DialogControl build on them
 * to tell what is shown, checked or a tab stop. No state is kept here: each answer comes from the
 * arguments, so it must be asked for again after the fields change. A Field that an accessor does
 * not handle reads as empty, 0 or false, and a write to it is ignored.
 */
#include "widgets/registration_dialog.h"

#include <algorithm>
#include <charconv>

const DialogControl* DialogLayout::find(std::string_view controlName) const {
    for (const DialogControl& control : controls) {
        if (control.name == controlName) {
            return &control;
        }
    }
    return nullptr;
}

// The pointers lead into `controls`, so they hold only while that vector is neither changed nor
// destroyed.
std::vector<const DialogControl*> DialogLayout::inTabOrder() const {
    std::vector<const DialogControl*> ordered;
    for (const DialogControl& control : controls) {
        ordered.push_back(&control);
    }
    // Stable, so rows with equal `tab` keep their table order: tabs 2, 1, 1 give the second row,
    // the third, then the first.
    std::stable_sort(
        ordered.begin(), ordered.end(),
        [](const DialogControl* a, const DialogControl* b) { return a->tab < b->tab; });
    return ordered;
}

std::string TextOf(const RegistrationFields& fields, Field field) {
    switch (field) {
        case Field::Name:
            return fields.name;
        case Field::GoalMessage:
            return fields.goalMessage;
        case Field::ReminderTime:
            return fields.reminderTime;
        case Field::LastCount:
            return fields.lastCount;
        case Field::PointsNow:
            return fields.pointsNow;
        case Field::Version:
            return fields.version;
        case Field::PointsPerCount:
        case Field::Goal:
            // Numbers can be read as text, but SetText drops them; they are written through
            // SetNumber.
            return std::to_string(NumberOf(fields, field));
        // Listed one by one instead of under a default, so a compiler can warn when a new Field is
        // not handled.
        case Field::None:
        case Field::Cycle:
        case Field::CycleType:
        case Field::GoalRule:
        case Field::Reminder:
        case Field::ReminderDays:
            break;
    }
    return {};
}

void SetText(RegistrationFields& fields, Field field, std::string text) {
    switch (field) {
        case Field::Name:
            fields.name = std::move(text);
            break;
        case Field::GoalMessage:
            fields.goalMessage = std::move(text);
            break;
        case Field::ReminderTime:
            fields.reminderTime = std::move(text);
            break;
        case Field::LastCount:
            fields.lastCount = std::move(text);
            break;
        case Field::PointsNow:
            fields.pointsNow = std::move(text);
            break;
        case Field::Version:
            fields.version = std::move(text);
            break;
        default:
            break;
    }
}

int NumberOf(const RegistrationFields& fields, Field field) {
    return field == Field::PointsPerCount ? fields.pointsPerCount
           : field == Field::Goal         ? fields.goal
                                          : 0;
}

// Stores the value as given; a caller with typed text gets the range check from WholeNumberIn
// first.
void SetNumber(RegistrationFields& fields, Field field, int value) {
    if (field == Field::PointsPerCount) {
        fields.pointsPerCount = value;
    } else if (field == Field::Goal) {
        fields.goal = value;
    }
}

// Two-way fields read as 0 or 1, while Cycle gives the hours themselves, so a radio button's
// `choice` must use the same scale.
int ChoiceOf(const RegistrationFields& fields, Field field) {
    switch (field) {
        case Field::Cycle:
            return fields.cycleHours;
        case Field::CycleType:
            return fields.calendarCycle ? 1 : 0;
        case Field::GoalRule:
            return fields.goalAtLeast ? 1 : 0;
        case Field::Reminder:
            return fields.reminderOn ? 1 : 0;
        default:
            return 0;
    }
}

void SetChoice(RegistrationFields& fields, Field field, int choice) {
    switch (field) {
        case Field::Cycle:
            fields.cycleHours = choice;
            break;
        case Field::CycleType:
            // Any non-zero choice counts as true, so writing 2 reads back as 1.
            fields.calendarCycle = choice != 0;
            break;
        case Field::GoalRule:
            fields.goalAtLeast = choice != 0;
            break;
        case Field::Reminder:
            fields.reminderOn = choice != 0;
            break;
        default:
            break;
    }
}

bool FlagOf(const RegistrationFields& fields, Field field, int index) {
    // The sign is tested before the cast, which would turn -1 into a huge index. With seven days,
    // 0 to 6 are valid and 7 reads as false.
    if (field == Field::ReminderDays && index >= 0 &&
        index < static_cast<int>(fields.reminderDays.size())) {
        return fields.reminderDays[static_cast<std::size_t>(index)];
    }
    return false;
}

void SetFlag(RegistrationFields& fields, Field field, int index, bool on) {
    if (field == Field::ReminderDays && index >= 0 &&
        index < static_cast<int>(fields.reminderDays.size())) {
        fields.reminderDays[static_cast<std::size_t>(index)] = on;
    }
}

// With the count status off, a marked group still shows, because its frame stays; CaptionWith
// empties its caption.
bool ShownWith(const DialogControl& control, const RegistrationFields& fields) {
    return !control.countStatus || control.kind == ControlKind::Group || fields.showCountStatus;
}

std::string CaptionWith(const DialogControl& control, const RegistrationFields& fields) {
    if (control.countStatus && !fields.showCountStatus) {
        return {};
    }
    return control.caption;
}

// `choice` is a flag index for a check box but a value to match for a radio button: cycleHours 24
// checks the row whose choice is 24. A value that no row carries leaves the group with nothing
// checked, and so without a tab stop.
bool Checked(const DialogControl& control, const RegistrationFields& fields) {
    if (control.kind == ControlKind::Check) {
        return FlagOf(fields, control.field, control.choice);
    }
    return control.kind == ControlKind::Choice && ChoiceOf(fields, control.field) == control.choice;
}

bool TabStopWith(const DialogControl& control, const RegistrationFields& fields) {
    switch (control.kind) {
        case ControlKind::Text:
        case ControlKind::Number:
        case ControlKind::Check:
        case ControlKind::Button:
            return true;
        case ControlKind::Choice:
            return Checked(control, fields);
        default:
            return false;
    }
}

bool TakesTyped(const DialogControl& control, char32_t typed) {
    // Comes before the sets below, as none of the restricted ones contains Backspace.
    if (typed == 8) {
        return true;
    }
    const bool digit = typed >= '0' && typed <= '9';
    // Judges one character at a time, not the text it makes: "99:99" passes as TimeOfDay.
    switch (control.accepts) {
        case TypedKeys::Any:
            return true;
        case TypedKeys::Digits:
            return digit;
        case TypedKeys::TimeOfDay:
            return digit || typed == ':';
        case TypedKeys::TimesOfDay:
            return digit || typed == ':' || typed == ',';
    }
    return false;
}

std::optional<int> WholeNumberIn(std::string_view text, int min, int max) {
    int value = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no blanks and takes no "+", but it does take "-", hence the separate test,
    // which also turns away "-0". Stopping before the end rejects "12a", and a number too large
    // for int comes back as an error. With a range of 1 to 100, "007" gives 7 and "101" gives
    // nothing.
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || text.front() == '-' || error != std::errc() || ptr != end || value < min ||
        value > max) {
        return std::nullopt;
    }
    return value;
}
