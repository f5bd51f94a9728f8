#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The registration form's fields as one value: what the dialog shows when it opens, and
// what the person has entered when it is read back.
struct RegistrationFields {
    // The window's title: "3 : Walk".
    std::string caption;
    std::string name;
    std::string goalMessage;
    int pointsPerCount = 1;
    int goal = 10000;
    // 0 (none), 1, 24 or 168.
    int cycleHours = 0;
    bool calendarCycle = true;
    bool goalAtLeast = true;
    bool reminderOn = false;
    // One time or several, as typed ("08:00,21:00").
    std::string reminderTime;
    // The days of the week the reminder holds on, Monday first.
    std::array<bool, 7> reminderDays = {true, true, true, true, true, true, true};
    // The count status shows only when the option asks for it.
    bool showCountStatus = true;
    std::string lastCount;
    std::string pointsNow;
    // The version lines, LF between them.
    std::string version;
};

// Which of the fields a control shows.
enum class Field {
    None,
    Name,
    GoalMessage,
    PointsPerCount,
    Goal,
    Cycle,
    CycleType,
    GoalRule,
    Reminder,
    ReminderTime,
    ReminderDays,
    LastCount,
    PointsNow,
    Version,
};

enum class DialogButton { Ok, Delete, Reset, Cancel };

enum class ControlKind {
    Frame,   // a sunken frame behind everything
    Group,   // a frame with a caption that holds other controls
    Panel,   // a lowered panel that holds the buttons
    Label,   // static text that names the field in `names`
    Text,    // a one-line edit
    Number,  // a whole number in [min, max], typed or stepped with the arrows beside it
    Status,  // a read-only field in the button face
    Memo,    // read-only lines without a border, in the button face
    Choice,  // a radio button, exclusive within its group
    Check,   // a check box, on or off by itself
    Button,
};

// Which typed characters an edit takes; Backspace always.
enum class TypedKeys { Any, Digits, TimeOfDay, TimesOfDay };

struct DialogRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const DialogRect&) const = default;
};

// One row of a dialog's layout table.
struct DialogControl {
    ControlKind kind = ControlKind::Text;
    std::string name;
    // The group or panel it sits in; empty: the window itself.
    std::string parent;
    // In pixels at 96 DPI, within the parent.
    DialogRect place;
    // Its place in the dialog's tab order, which Tab walks (skipping what takes no focus
    // now) and a native dialog makes its controls in; a group or panel comes before what
    // it holds.
    int tab = 0;
    // Number: where its arrows sit, within the parent.
    DialogRect arrows;
    // A group's, label's, choice's or button's text, with "&" before its accelerator.
    std::string caption;
    // What a screen reader calls an edit or the memo, whose caption says nothing.
    std::string spokenName;
    // The tip shown while the pointer rests on it; empty shows none.
    std::string tip;
    Field field = Field::None;
    // Choice: the value of `field` it stands for. Check: which of the field's flags it
    // shows (the weekday, 0 Monday).
    int choice = 0;
    // Number: its range.
    int min = 0;
    int max = 0;
    TypedKeys accepts = TypedKeys::Any;
    // Text: the choice that typing into it checks.
    std::string typingChooses;
    // Label: the field it names.
    std::string names;
    // Button: what it stands for, and whether Enter presses it anywhere in the dialog.
    DialogButton button = DialogButton::Ok;
    bool isDefault = false;
    // Shown only with the count status; a group keeps its frame and loses its caption.
    bool countStatus = false;
};

struct DialogFont {
    std::string face;
    int pixelHeight = 12;
    // Faces tried, in order, when `face` is not installed.
    std::string fallback;
};

// A dialog as each native toolkit builds it: a fixed window of `width` x `height` in the
// button face, and every control in the order a screen reader lists them, each group or
// panel before what it holds; `tab` gives the tab order.
struct DialogLayout {
    std::string name;
    int width = 0;
    int height = 0;
    // The title before anything was shown in it.
    std::string caption;
    DialogFont font;
    std::vector<DialogControl> controls;

    const DialogControl* find(std::string_view controlName) const;
    // The controls in tab order.
    std::vector<const DialogControl*> inTabOrder() const;
};

// The field a control shows, as text (an edit, a status, the memo, a number) or as the
// choice its group has checked.
std::string TextOf(const RegistrationFields& fields, Field field);
void SetText(RegistrationFields& fields, Field field, std::string text);
int NumberOf(const RegistrationFields& fields, Field field);
void SetNumber(RegistrationFields& fields, Field field, int value);
int ChoiceOf(const RegistrationFields& fields, Field field);
void SetChoice(RegistrationFields& fields, Field field, int choice);
// The flag a check box shows, and setting it.
bool FlagOf(const RegistrationFields& fields, Field field, int index);
void SetFlag(RegistrationFields& fields, Field field, int index, bool on);

// Whether `control` shows now, and the caption it shows.
bool ShownWith(const DialogControl& control, const RegistrationFields& fields);
std::string CaptionWith(const DialogControl& control, const RegistrationFields& fields);
// Whether Tab stops at `control` now: every edit, check box and button, and a group of
// choices at its checked one only, so that Tab moves from group to group.
bool TabStopWith(const DialogControl& control, const RegistrationFields& fields);
bool Checked(const DialogControl& control, const RegistrationFields& fields);

// Whether an edit takes the character typed; Backspace (8) always passes.
bool TakesTyped(const DialogControl& control, char32_t typed);
// A number typed into a Number field counts only when it is whole, without sign or
// blank, and in its range; anything else leaves the last one that counted.
std::optional<int> WholeNumberIn(std::string_view text, int min, int max);
