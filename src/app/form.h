#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "platform/controls.h"
#include "platform/forms.h"
#include "platform/menus.h"
#include "platform/shell.h"
#include "store/app_files.h"
#include "store/slots.h"

// The tray icon reports its mouse messages with this window message.
inline constexpr std::uint32_t WM_TRAYICON = WM_USER + 100;

inline constexpr const char* ApplicationTitle = "Plaudexカウンタ";
// Names the launcher, the icon, the metainfo and the login entry alike.
inline constexpr const char* ApplicationId = PLAUDEX_APP_ID;

// The program's one window: the registration form, hidden except while a slot is
// edited. It owns the two tray menus, the action list and the tray icon record, and
// its handlers carry all behaviour. Members are defined in the folder of their
// subsystem: app (start-up, shutdown, tray dispatch), counting (cycle gate, count,
// undo, pause, history), ui (menus, form, options, help, version).
class TForm1 : public TForm {
public:
    // Builds the form, its menus and actions, then runs FormCreate.
    TForm1();
    ~TForm1() override;

    // Start-up and shutdown.
    void FormCreate(TObject* sender);
    void FormCloseQuery(TObject* sender, bool& canClose);
    void ExitExecute(TObject* sender);
    // Saves what the last action changed, in one batch (SaveAll). A failure is shown
    // once a run, with its reason; memory keeps everything, and the next action and
    // the exit try again, so nothing is dropped.
    void SaveChanges();

    // Tray icon and menu dispatch.
    void Dispatch(TMessage& message) override;
    void WMTrayIcon(TMessage& message);
    void WMTrayMenuChoice(TMessage& message);
    void PrepareMenuPopup();
    void RightPopUpMenuOpenExecute(TObject* sender);
    void LeftPopUpMenuOpenExecute(TObject* sender);

    // Menus.
    void PopupMenu1Popup(TObject* sender);
    void PopupMenu2Popup(TObject* sender);
    void RefreshMenus();
    void BuildCountMenus();
    void BuildResistMenu();
    std::string SlotMenuLabel(int index) const;
    std::string SlotCountLabel(int index) const;
    std::string ResistMenuLabel(int index) const;
    void popSortNearClick(TObject* sender);
    void popSortClickClick(TObject* sender);
    void popSortResistClick(TObject* sender);

    // Cycle gate.
    bool IsCycleOpen(int index) const;
    bool CanUndo(int index) const;

    // Count, undo, pause.
    void popPlaudex00Click(TObject* sender);
    void popUndo00Click(TObject* sender);
    void popEnabled00Click(TObject* sender);

    // Click history.
    void WriteHistory(const std::string& dateText, std::int32_t oldPoints, std::int32_t newPoints,
                      const std::string& name, const std::string& message);
    void LogCount(const std::string& dateText, std::int32_t oldPoints, std::int32_t newPoints,
                  const std::string& name);

    // Registration form.
    void popResist00Click(TObject* sender);
    void btnOKClick(TObject* sender);
    void btnDelClick(TObject* sender);
    void btnResetClick(TObject* sender);
    void btnCancelClick(TObject* sender);
    void edtPointKeyPress(TObject* sender, char& key);

    // Options, help, version.
    void popPointShowClick(TObject* sender);
    void popClickHistoryClick(TObject* sender);
    void popAutostartClick(TObject* sender);
    void popRefreshClick(TObject* sender);
    void HelpExecute(TObject* sender);
    // Builds the history report beside the log and opens it.
    void popReportClick(TObject* sender);
    void VersionExecute(TObject* sender);
    std::string VersionText() const;

    // The notification-icon record, filled once at start-up.
    NOTIFYICONDATA TrayIconData;

    // Menus and actions.
    TPopupMenu PopupMenu1{"PopupMenu1"};
    TPopupMenu PopupMenu2{"PopupMenu2"};
    TAction Exit{"Exit", "終了(&X)"};
    TAction Help{"Help", "ヘルプ(&H)"};
    TAction Version{"Version", "バージョン(&V)"};
    TAction RightPopUpMenuOpen{"RightPopUpMenuOpen", "右のポップアップメニューを表示(&R)"};
    TAction LeftPopUpMenuOpen{"LeftPopUpMenuOpen", "左のポップアップメニューを表示(&L)"};

    std::array<TMenuItem*, SlotCount> popPlaudex{};
    std::array<TMenuItem*, SlotCount> popUndoItems{};
    std::array<TMenuItem*, SlotCount> popEnabled{};
    std::array<TMenuItem*, SlotCount> popResist{};
    TMenuItem* N7 = nullptr;
    TMenuItem* RightPopUpMenuOpen1 = nullptr;
    TMenuItem* N3 = nullptr;
    TMenuItem* X1 = nullptr;
    TMenuItem* popUndo = nullptr;
    TMenuItem* N4 = nullptr;
    TMenuItem* N16 = nullptr;
    TMenuItem* N6 = nullptr;
    TMenuItem* popSortNear = nullptr;
    TMenuItem* N8 = nullptr;
    TMenuItem* popSortClick = nullptr;
    TMenuItem* popSortResist = nullptr;
    TMenuItem* N5 = nullptr;
    TMenuItem* N15 = nullptr;
    TMenuItem* N17 = nullptr;
    TMenuItem* popPointShow = nullptr;
    TMenuItem* popClickHistory = nullptr;
    TMenuItem* popAutostart = nullptr;
    TMenuItem* N9 = nullptr;
    TMenuItem* popRefresh = nullptr;
    TMenuItem* N2 = nullptr;
    TMenuItem* popReport = nullptr;
    TMenuItem* Help1 = nullptr;
    TMenuItem* Version1 = nullptr;
    TMenuItem* N1 = nullptr;
    TMenuItem* LeftPopUpMenuOpen1 = nullptr;
    TMenuItem* N11 = nullptr;
    TMenuItem* Exit1 = nullptr;

    // Controls of the registration form.
    TBevel* Bevel1 = nullptr;
    TGroupBox* GroupBox5 = nullptr;
    TEdit* Edit1 = nullptr;
    TEdit* edtPlaudex = nullptr;
    TEdit* edtPoint = nullptr;
    TUpDown* udnPoint = nullptr;
    TEdit* Edit2 = nullptr;
    TEdit* edtGoalMessage = nullptr;
    TEdit* edtGoal = nullptr;
    TUpDown* udnGoal = nullptr;
    TGroupBox* GroupBox1 = nullptr;
    TRadioButton* rbnCycleNone = nullptr;
    TRadioButton* rbnHourly = nullptr;
    TRadioButton* rbnDaily = nullptr;
    TRadioButton* rbnWeekly = nullptr;
    TMemo* Memo1 = nullptr;
    TGroupBox* GroupBox4 = nullptr;
    TEdit* edtLastPointUpDateTime = nullptr;
    TEdit* edtNowPoint = nullptr;
    TGroupBox* GroupBox3 = nullptr;
    TRadioButton* rbnCycleType = nullptr;
    TRadioButton* rbnPassageType = nullptr;
    TGroupBox* GroupBox2 = nullptr;
    TRadioButton* rbnEqualOver = nullptr;
    TRadioButton* rbnOver = nullptr;
    TPanel* Panel1 = nullptr;
    TButton* btnDel = nullptr;
    TButton* btnCancel = nullptr;
    TButton* btnReset = nullptr;
    TButton* btnOK = nullptr;
    TEdit* edtTag = nullptr;

private:
    // Built from the form description by the constructor (ui/).
    void createControls();
    void createMenus();
    // The slot index the form shows, from the hidden field.
    int editedSlot() const;
    // Where the log and the help text are; the executable does not move while it runs,
    // so this is resolved once instead of at every history line.
    const AppFiles m_files = CurrentAppFiles();
    // Slot stamps that could not be read, each reported once.
    std::set<std::pair<int, std::string>> m_reportedStamps;
    // Set while a press on the tray icon is handled, its menu and command included.
    bool m_trayPressActive = false;
    // Whether a failed save has been shown this run.
    bool m_saveErrorShown = false;
};

// The main form, for the whole run.
extern TForm1* Form1;
