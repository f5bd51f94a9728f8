/*
 * Describes the registration dialog as a flat list of controls. Nesting and links go by name: a
 * control gives its parent's name, a label the field it belongs to, and a child's place counts
 * from its parent's corner. The small helpers fill in what one kind of control needs, and
 * RegistrationLayout() adds the results with a tab number. A renamed control therefore has to be
 * followed through the strings that refer to it, here and in the form's code.
 */
#include "ui/registration_layout.h"

#include "base/language.h"
#include "model/slots.h"
#include "ui/program_names.h"

namespace {

DialogControl group(std::string name, DialogRect place, std::string caption) {
    DialogControl control;
    control.kind = ControlKind::Group;
    control.name = std::move(name);
    control.place = place;
    control.caption = std::move(caption);
    return control;
}

// The value is what the field takes when this choice is picked, such as 24 for the daily cycle;
// choices of one field need different values.
DialogControl choice(std::string name, std::string parent, DialogRect place, std::string caption,
                     Field field, int value) {
    DialogControl control;
    control.kind = ControlKind::Choice;
    control.name = std::move(name);
    control.parent = std::move(parent);
    control.place = place;
    control.caption = std::move(caption);
    control.field = field;
    control.choice = value;
    return control;
}

DialogControl field(ControlKind kind, std::string name, std::string parent, DialogRect place,
                    Field shows, std::string spokenName) {
    DialogControl control;
    control.kind = kind;
    control.name = std::move(name);
    control.parent = std::move(parent);
    control.place = place;
    control.field = shows;
    // The control has no caption of its own, so this text is what names it to a screen reader.
    control.spokenName = std::move(spokenName);
    return control;
}

DialogControl number(std::string name, DialogRect place, DialogRect arrows, Field shows,
                     std::string spokenName, int min, int max) {
    // spokenName is copied into field(), not moved, because the tip below still needs it.
    DialogControl control =
        field(ControlKind::Number, std::move(name), "actionGroup", place, shows, spokenName);
    // The arrows have a place of their own, which callers set flush against the number: 520 + 40 =
    // 560.
    control.arrows = arrows;
    // No label on screen says what it is: its name shows as a tip too.
    control.tip = std::move(spokenName);
    control.min = min;
    control.max = max;
    return control;
}

DialogControl label(std::string name, DialogRect place, std::string caption, std::string names) {
    DialogControl control;
    control.kind = ControlKind::Label;
    control.name = std::move(name);
    control.parent = "actionGroup";
    control.place = place;
    control.caption = std::move(caption);
    // Holds the name of the control the label describes, as "nameEdit" for "actionLabel".
    control.names = std::move(names);
    return control;
}

DialogControl button(std::string name, DialogRect place, std::string caption, DialogButton stands) {
    DialogControl control;
    control.kind = ControlKind::Button;
    control.name = std::move(name);
    control.parent = "buttonPanel";
    control.place = place;
    control.caption = std::move(caption);
    control.button = stands;
    return control;
}

}  // namespace

DialogLayout RegistrationLayout() {
    DialogLayout layout;
    layout.name = "registrationForm";
    layout.width = 600;
    // The lowest group ends at 184 + 64 = 248, which leaves a margin of 8; another row needs more
    // height here and in the frame below.
    layout.height = 256;
    layout.caption = Tr(ApplicationTitle);
    layout.font = {"ＭＳ Ｐゴシック", 12, "IPAPGothic"};
    auto& rows = layout.controls;
    // In the order a screen reader lists them; `tab` numbers the tab order: the cycle's
    // choices, the cycle type, the goal rule, the count status, the buttons, the action's
    // fields, the memo and the reminder.
    const auto add = [&rows](DialogControl control, int tab) {
        // The control arrives by value, so a caller must set its properties before add(); later
        // edits to the caller's variable don't reach the list.
        control.tab = tab;
        rows.push_back(std::move(control));
    };

    DialogControl frame;
    frame.kind = ControlKind::Frame;
    frame.name = "titleBevel";
    // Covers the whole form, so it has to follow the layout's width and height.
    frame.place = {0, 0, 600, 256};
    add(frame, 0);

    // The group's title says nothing of a field: each says what it holds.
    add(group("actionGroup", {8, 8, 584, 72}, "Plaudex"), 20);
    add(label("actionLabel", {8, 18, 56, 18}, Tr("アクション"), "nameEdit"), 25);
    add(field(ControlKind::Text, "nameEdit", "actionGroup", {72, 16, 440, 20}, Field::Name,
              Tr("アクション名")),
        21);
    DialogControl points = number("pointsPerCountEdit", {520, 16, 40, 20}, {560, 16, 16, 20},
                                  Field::PointsPerCount, Tr("1回のポイント"), PointMin, PointMax);
    points.accepts = TypedKeys::Digits;
    add(points, 22);
    add(label("messageLabel", {8, 42, 56, 18}, Tr("メッセージ"), "goalMessageEdit"), 26);
    add(field(ControlKind::Text, "goalMessageEdit", "actionGroup", {72, 40, 440, 20},
              Field::GoalMessage, Tr("達成メッセージ")),
        23);
    add(number("goalEdit", {520, 40, 40, 20}, {560, 40, 16, 20}, Field::Goal, Tr("目標ポイント"),
               GoalMin, GoalMax),
        24);

    // The values are hours, and RegistrationForm::open() accepts the same set. A new cycle must be
    // added there too, or it would show as none.
    add(group("cycleGroup", {8, 88, 280, 40}, Tr("サイクル")), 1);
    add(choice("noCycleRadio", "cycleGroup", {8, 16, 60, 17}, Tr("なし"), Field::Cycle, 0), 2);
    add(choice("hourlyRadio", "cycleGroup", {76, 16, 60, 17}, "Hourly", Field::Cycle, 1), 3);
    add(choice("dailyRadio", "cycleGroup", {144, 16, 60, 17}, "Daily", Field::Cycle, 24), 5);
    // Tab numbers needn't follow the list: Weekly has 4 and comes before Daily with 5.
    add(choice("weeklyRadio", "cycleGroup", {212, 16, 60, 17}, "Weekly", Field::Cycle, 168), 4);

    // The empty parent puts the memo directly on the form, so its place counts from the form's
    // corner.
    add(field(ControlKind::Memo, "versionMemo", "", {312, 92, 88, 36}, Field::Version,
              Tr("バージョン")),
        27);

    DialogControl countStatus = group("countStatusGroup", {408, 88, 184, 40}, Tr("カウント状況"));
    // Set on the group and again on both fields inside, as nothing here hands the flag down from
    // parent to child.
    countStatus.countStatus = true;
    add(countStatus, 12);
    DialogControl lastCount =
        field(ControlKind::Status, "lastCountEdit", "countStatusGroup", {8, 14, 120, 20},
              Field::LastCount, Tr("最後にカウントした日時"));
    lastCount.countStatus = true;
    add(lastCount, 13);
    DialogControl pointsNow = field(ControlKind::Status, "pointsNowEdit", "countStatusGroup",
                                    {136, 14, 40, 20}, Field::PointsNow, Tr("現在のポイント"));
    pointsNow.countStatus = true;
    add(pointsNow, 14);

    add(group("cycleTypeGroup", {8, 136, 168, 40}, Tr("サイクルタイプ")), 6);
    add(choice("calendarRadio", "cycleTypeGroup", {8, 16, 72, 17}, Tr("周期タイプ"),
               Field::CycleType, 1),
        7);
    add(choice("elapsedRadio", "cycleTypeGroup", {88, 16, 72, 17}, Tr("経過タイプ"),
               Field::CycleType, 0),
        8);

    add(group("goalRuleGroup", {184, 136, 168, 40}, Tr("達成判断")), 9);
    // With a goal of 10, the first rule is met at 10 points and the second only at 11.
    add(choice("atLeastRadio", "goalRuleGroup", {8, 16, 72, 17}, Tr("以上（>=）"), Field::GoalRule,
               1),
        10);
    add(choice("overRadio", "goalRuleGroup", {88, 16, 72, 17}, Tr("より大（>）"), Field::GoalRule,
               0),
        11);

    DialogControl panel;
    panel.kind = ControlKind::Panel;
    // button() writes this name as the parent of its controls, so the two must stay the same.
    panel.name = "buttonPanel";
    panel.place = {360, 136, 232, 40};
    add(panel, 15);
    // The buttons are 48 wide with gaps of 8, hence steps of 56; the last ends at 176 + 48 = 224,
    // 8 short of the panel's edge.
    add(button("deleteButton", {8, 8, 48, 24}, "&Delete", DialogButton::Delete), 16);
    add(button("cancelButton", {64, 8, 48, 24}, "&Cancel", DialogButton::Cancel), 17);
    add(button("resetButton", {120, 8, 48, 24}, "&Reset", DialogButton::Reset), 18);
    DialogControl ok = button("okButton", {176, 8, 48, 24}, "&OK", DialogButton::Ok);
    ok.isDefault = true;
    add(ok, 19);

    // Two rows: whether and at what times, then on which days.
    add(group("reminderGroup", {8, 184, 584, 64}, Tr("リマインダー")), 28);
    add(choice("reminderOffRadio", "reminderGroup", {8, 16, 60, 17}, Tr("しない"), Field::Reminder,
               0),
        29);
    add(choice("reminderOnRadio", "reminderGroup", {76, 16, 180, 17}, Tr("この時刻に通知(&T)"),
               Field::Reminder, 1),
        30);
    // Wide enough for three times; more scroll.
    DialogControl time =
        field(ControlKind::Text, "reminderTimeEdit", "reminderGroup", {264, 14, 120, 20},
              Field::ReminderTime, Tr("通知する時刻 (HH:MM、複数はカンマで区切る)"));
    // No label stands beside this field, so the tip is where the expected format can be read on
    // screen.
    time.tip = time.spokenName;
    // Typing a time means the reminder is wanted.
    time.accepts = TypedKeys::TimesOfDay;
    // Must match the name of the radio button added above.
    time.typingChooses = "reminderOnRadio";
    add(time, 31);
    // The days it holds on, the week from Monday, under the times; a screen reader says
    // each day's whole name.
    struct Day {
        const char* name;
        const char* caption;
        const char* spoken;
    };
    // The position is the day's index, Monday 0 to Sunday 6, and becomes the choice value below,
    // so the order must stay. The table is constant, so TrNoop() only marks its texts and Tr()
    // translates them in the loop at each call.
    static constexpr Day days[] = {
        {"reminderMondayCheck", TrNoop("月"), TrNoop("月曜日")},
        {"reminderTuesdayCheck", TrNoop("火"), TrNoop("火曜日")},
        {"reminderWednesdayCheck", TrNoop("水"), TrNoop("水曜日")},
        {"reminderThursdayCheck", TrNoop("木"), TrNoop("木曜日")},
        {"reminderFridayCheck", TrNoop("金"), TrNoop("金曜日")},
        {"reminderSaturdayCheck", TrNoop("土"), TrNoop("土曜日")},
        {"reminderSundayCheck", TrNoop("日"), TrNoop("日曜日")},
    };
    for (int day = 0; day < 7; ++day) {
        DialogControl check;
        check.kind = ControlKind::Check;
        check.name = days[day].name;
        check.parent = "reminderGroup";
        // Columns of 56 start at 76, under the "on" choice; Sunday's starts at 76 + 6 * 56 = 412
        // and ends at 468, inside the group's 584.
        check.place = {76 + day * 56, 40, 56, 17};
        check.caption = Tr(days[day].caption);
        check.spokenName = Tr(days[day].spoken);
        check.field = Field::ReminderDays;
        check.choice = day;
        // The days take tabs 32 to 38, straight after the time field's 31; the next free number is
        // 39.
        add(check, 32 + day);
    }
    return layout;
}
