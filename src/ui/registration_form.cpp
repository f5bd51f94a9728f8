#include <charconv>

#include "app/form.h"
#include "common/date_time.h"
#include "common/language.h"
#include "platform/application.h"
#include "ui/registration_rules.h"

namespace {

constexpr const char* CountStatusCaption = TrNoop("カウント状況");
constexpr const char* RegisteredMessage = "登録・修正しました。";
constexpr const char* DeletedMessage = "削除しました。";
constexpr const char* ResetDoneMessage = "リセットしました。";

// An edit that stands in for a label: no border, flat, in the button-face colour, and
// to a screen reader the label of the field beside it.
void makeLabel(TEdit* edit, TControl* field) {
    edit->setBordered(false);
    edit->setButtonFace(true);
    edit->setTabStop(false);
    edit->setLabelFor(field);
}

}  // namespace

void TForm1::createControls() {
    setFont({"ＭＳ Ｐゴシック", 12, "IPAPGothic"});
    setButtonFace(true);

    Bevel1 = add<TBevel>("Bevel1", TRect{0, 0, 600, 184});

    GroupBox5 = add<TGroupBox>("GroupBox5", TRect{8, 8, 584, 72}, "Plaudex");
    GroupBox5->setTabOrder(6);
    Edit1 = GroupBox5->add<TEdit>("Edit1", TRect{8, 18, 56, 18}, Tr("アクション"));
    Edit1->setTabOrder(6);
    edtPlaudex = GroupBox5->add<TEdit>("edtPlaudex", TRect{72, 16, 440, 20});
    edtPlaudex->setTabOrder(0);
    // The group's title says nothing of a field: each says what it holds, and the two
    // numbers, which have no label on screen, show it as a tip too.
    edtPlaudex->setAccessibleName(Tr("アクション名"));
    makeLabel(Edit1, edtPlaudex);
    edtPoint = GroupBox5->add<TEdit>("edtPoint", TRect{520, 16, 40, 20}, "1");
    edtPoint->setTabOrder(1);
    edtPoint->setAccessibleName(Tr("1回のポイント"));
    edtPoint->setHint(edtPoint->accessibleName());
    edtPoint->OnKeyPress = [this](TObject* s, char& key) { edtPointKeyPress(s, key); };
    udnPoint = GroupBox5->add<TUpDown>("udnPoint", TRect{560, 16, 16, 20}, edtPoint, PointMin,
                                       PointMax, 1);
    udnPoint->setTabOrder(5);
    Edit2 = GroupBox5->add<TEdit>("Edit2", TRect{8, 42, 56, 18}, Tr("メッセージ"));
    Edit2->setTabOrder(7);
    edtGoalMessage = GroupBox5->add<TEdit>("edtGoalMessage", TRect{72, 40, 440, 20});
    edtGoalMessage->setTabOrder(2);
    edtGoalMessage->setAccessibleName(Tr("達成メッセージ"));
    makeLabel(Edit2, edtGoalMessage);
    edtGoal = GroupBox5->add<TEdit>("edtGoal", TRect{520, 40, 40, 20}, "10000");
    edtGoal->setTabOrder(3);
    edtGoal->setAccessibleName(Tr("目標ポイント"));
    edtGoal->setHint(edtGoal->accessibleName());
    udnGoal = GroupBox5->add<TUpDown>("udnGoal", TRect{560, 40, 16, 20}, edtGoal, GoalMin, GoalMax,
                                      GoalMax);
    udnGoal->setTabOrder(4);

    GroupBox1 = add<TGroupBox>("GroupBox1", TRect{8, 88, 280, 40}, Tr("サイクル"));
    GroupBox1->setTabOrder(0);
    rbnCycleNone =
        GroupBox1->add<TRadioButton>("rbnCycleNone", TRect{8, 16, 60, 17}, Tr("なし"), 0);
    rbnCycleNone->setTabOrder(0);
    rbnCycleNone->setChecked(true);
    rbnHourly = GroupBox1->add<TRadioButton>("rbnHourly", TRect{76, 16, 60, 17}, "Hourly", 1);
    rbnHourly->setTabOrder(1);
    rbnDaily = GroupBox1->add<TRadioButton>("rbnDaily", TRect{144, 16, 60, 17}, "Daily", 24);
    rbnDaily->setTabOrder(3);
    rbnWeekly = GroupBox1->add<TRadioButton>("rbnWeekly", TRect{212, 16, 60, 17}, "Weekly", 168);
    rbnWeekly->setTabOrder(2);

    Memo1 = add<TMemo>("Memo1", TRect{312, 92, 88, 36});
    Memo1->setBordered(false);
    Memo1->setButtonFace(true);
    Memo1->setTabStop(false);
    Memo1->setTabOrder(7);
    Memo1->setAccessibleName(Tr("バージョン"));

    GroupBox4 = add<TGroupBox>("GroupBox4", TRect{408, 88, 184, 40}, Tr(CountStatusCaption));
    GroupBox4->setTabOrder(3);
    edtLastPointUpDateTime = GroupBox4->add<TEdit>("edtLastPointUpDateTime", TRect{8, 14, 120, 20});
    edtNowPoint = GroupBox4->add<TEdit>("edtNowPoint", TRect{136, 14, 40, 20});
    for (TEdit* status : {edtLastPointUpDateTime, edtNowPoint}) {
        status->setReadOnly(true);
        status->setButtonFace(true);
        status->setTabStop(false);
    }
    edtLastPointUpDateTime->setTabOrder(0);
    edtNowPoint->setTabOrder(1);
    edtLastPointUpDateTime->setAccessibleName(Tr("最後にカウントした日時"));
    edtNowPoint->setAccessibleName(Tr("現在のポイント"));

    GroupBox3 = add<TGroupBox>("GroupBox3", TRect{8, 136, 168, 40}, Tr("サイクルタイプ"));
    GroupBox3->setTabOrder(1);
    rbnCycleType =
        GroupBox3->add<TRadioButton>("rbnCycleType", TRect{8, 16, 72, 17}, Tr("周期タイプ"));
    rbnCycleType->setTabOrder(0);
    rbnCycleType->setChecked(true);
    rbnPassageType =
        GroupBox3->add<TRadioButton>("rbnPassageType", TRect{88, 16, 72, 17}, Tr("経過タイプ"));
    rbnPassageType->setTabOrder(1);

    GroupBox2 = add<TGroupBox>("GroupBox2", TRect{184, 136, 168, 40}, Tr("達成判断"));
    GroupBox2->setTabOrder(2);
    rbnEqualOver =
        GroupBox2->add<TRadioButton>("rbnEqualOver", TRect{8, 16, 72, 17}, Tr("以上（>=）"));
    rbnEqualOver->setTabOrder(0);
    rbnEqualOver->setChecked(true);
    rbnOver = GroupBox2->add<TRadioButton>("rbnOver", TRect{88, 16, 72, 17}, Tr("より大（>）"));
    rbnOver->setTabOrder(1);

    Panel1 =
        add<TPanel>("Panel1", TRect{360, 136, 232, 40}, TBevelCut::bvSpace, TBevelCut::bvLowered);
    Panel1->setTabOrder(5);
    btnDel = Panel1->add<TButton>("btnDel", TRect{8, 8, 48, 24}, "&Delete");
    btnDel->setTabOrder(0);
    btnDel->OnClick = [this](TObject* s) { btnDelClick(s); };
    btnCancel = Panel1->add<TButton>("btnCancel", TRect{64, 8, 48, 24}, "&Cancel");
    btnCancel->setTabOrder(1);
    btnCancel->OnClick = [this](TObject* s) { btnCancelClick(s); };
    btnReset = Panel1->add<TButton>("btnReset", TRect{120, 8, 48, 24}, "&Reset");
    btnReset->setTabOrder(2);
    btnReset->OnClick = [this](TObject* s) { btnResetClick(s); };
    btnOK = Panel1->add<TButton>("btnOK", TRect{176, 8, 48, 24}, "&OK", true);
    btnOK->setTabOrder(3);
    btnOK->OnClick = [this](TObject* s) { btnOKClick(s); };

    edtTag = add<TEdit>("edtTag", TRect{0, 0, 0, 0});
    edtTag->setBordered(false);
    edtTag->setButtonFace(true);
    edtTag->setTabStop(false);
    edtTag->setTabOrder(4);
}

int TForm1::editedSlot() const {
    const std::string& text = edtTag->text();
    int value = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 ||
        value >= SlotCount) {
        throw EConvertError(TrFormat("'%s' は正しい整数値ではありません", {text}));
    }
    return value;
}

void TForm1::popResist00Click(TObject* sender) {
    const int n = static_cast<TComponent*>(sender)->tag();
    edtTag->setText(std::to_string(n));
    if (!SlotTable.at(n).registered()) {
        ClearSlot(n);
    }
    const RewardSlot& slot = SlotTable[n];
    m_formShown = slot;
    edtPlaudex->setText(slot.Name);
    edtGoalMessage->setText(slot.GoalMessage);
    // Values the form never produces (a hand-edited Point 50) show clamped to the
    // range, and OK stores what shows.
    udnPoint->setPosition(slot.Point);
    udnGoal->setPosition(slot.Goal);
    edtNowPoint->setText(std::to_string(slot.NowPoint));
    edtLastPointUpDateTime->setText(slot.LastPointUpDateTime);

    const bool showStatus = Settings->GetNowPointHide();
    edtNowPoint->setVisible(showStatus);
    edtLastPointUpDateTime->setVisible(showStatus);
    GroupBox4->setCaption(showStatus ? Tr(CountStatusCaption) : "");

    switch (slot.Cycle) {
        case 1:
            rbnHourly->setChecked(true);
            break;
        case 24:
            rbnDaily->setChecked(true);
            break;
        case 168:
            rbnWeekly->setChecked(true);
            break;
        default:
            rbnCycleNone->setChecked(true);
            break;
    }
    rbnCycleType->setChecked(slot.CyclePattern);
    rbnPassageType->setChecked(!slot.CyclePattern);
    rbnEqualOver->setChecked(slot.Equal);
    rbnOver->setChecked(!slot.Equal);

    setCaption(std::to_string(n) + " : " + slot.Name);
    Memo1->appendLines(VersionText());
    Show();
    focusControl(edtPlaudex->text().empty() ? static_cast<TWinControl*>(edtPlaudex) : btnOK);
}

void TForm1::btnOKClick(TObject*) {
    const int n = editedSlot();
    const std::string name = TrimName(edtPlaudex->text());
    const std::string goalMessage = edtGoalMessage->text();
    if (const std::string problem = RegistrationProblem(name, goalMessage, n, SlotTable);
        !problem.empty()) {
        Application->MessageBox(problem);
        return;
    }
    RewardSlot entered = m_formShown;
    entered.Name = name;
    entered.GoalMessage = goalMessage;
    entered.Point = udnPoint->position();
    entered.Goal = udnGoal->position();
    entered.Cycle = rbnHourly->checked()   ? 1
                    : rbnDaily->checked()  ? 24
                    : rbnWeekly->checked() ? 168
                                           : 0;
    entered.CyclePattern = rbnCycleType->checked();
    entered.Equal = rbnEqualOver->checked();
    const std::string stamp = NowText();
    std::int32_t oldPoints = 0;
    SaveChanges([&] {
        RewardSlot& slot = SlotTable[n];
        // Only what the person changed on the form is stored, so a value changed in the
        // file while the form was open stays; a new registration takes every field. The
        // count status is read-only on the form, so the slot keeps its live points and
        // stamp.
        const bool all = !m_formShown.registered() || !slot.registered();
        const auto take = [&](auto RewardSlot::*field) {
            if (all || entered.*field != m_formShown.*field) {
                slot.*field = entered.*field;
            }
        };
        take(&RewardSlot::Name);
        take(&RewardSlot::GoalMessage);
        take(&RewardSlot::Point);
        take(&RewardSlot::Goal);
        take(&RewardSlot::Cycle);
        take(&RewardSlot::CyclePattern);
        take(&RewardSlot::Equal);
        Settings->SetPlaudexName(n, slot.Name);
        slot.ResistPlaudexDateTime = stamp;
        oldPoints = slot.NowPoint;
        ShareSection(SlotTable, n);
    });
    const RewardSlot& slot = SlotTable[n];
    WriteHistory(stamp, oldPoints, slot.NowPoint, slot.Name, RegisteredMessage);
    Hide();
    RefreshMenus();
}

void TForm1::btnDelClick(TObject*) {
    const int n = editedSlot();
    WriteHistory(NowText(), 0, 0, SlotTable[n].Name, DeletedMessage);
    SaveChanges([n] { ClearSlot(n); });
    Hide();
    RefreshMenus();
}

void TForm1::btnResetClick(TObject*) {
    const int n = editedSlot();
    WriteHistory(NowText(), SlotTable[n].NowPoint, 0, SlotTable[n].Name, ResetDoneMessage);
    SaveChanges([n] {
        RewardSlot& slot = SlotTable[n];
        slot.NowPoint = 0;
        slot.LastPointUpDateTime.clear();
        ShareSection(SlotTable, n);
    });
    Hide();
    RefreshMenus();
}

void TForm1::btnCancelClick(TObject*) {
    Hide();
}

void TForm1::edtPointKeyPress(TObject*, char& key) {
    if (key != 8 && (key < '0' || key > '9')) {
        key = '\0';
    }
}
