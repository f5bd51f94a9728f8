#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "common/language.h"
#include "counting/action_commands.h"
#include "platform/command_channel.h"
#include "platform/controls.h"
#include "platform/forms.h"
#include "platform/menus.h"
#include "platform/shell.h"
#include "store/app_files.h"
#include "store/slots.h"

// The tray icon reports its mouse messages with this window message.
inline constexpr std::uint32_t WM_TRAYICON = WM_USER + 100;

// Shown through Tr(): the title of boxes, the tray and the form.
inline constexpr const char* ApplicationTitle = TrNoop("Plaudexカウンタ");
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
    void onExitChosen(TObject* sender);
    // Runs `action` on the state and saves what it changed, in one batch (SaveAll), on
    // the file as it is at that moment. A failure is shown once until a save succeeds
    // again, with its reason; memory keeps everything, and the next action and the exit
    // try again, so nothing is dropped. A failure that no retry can mend (an executable
    // name the INI cannot hold, a first file that cannot be made) is told once and ends
    // the saving for the run, so that Exit still ends.
    void SaveChanges(const std::function<void()>& action = {});
    // Takes the INI file's values when it changed outside since we last read or wrote
    // it. Runs before every menu shows and before every command: one stat when nothing
    // changed.
    void CheckIniFile();

    // A request of another process of ours (the command line's count, undo, status). A
    // count or undo runs as the menu's command would, once no other command runs (an
    // open menu included); a status answers at once. `answer` is called once.
    using RequestAnswer = std::function<void(const ChannelReply&)>;
    void TakeRequest(const ChannelRequest& request, RequestAnswer answer);
    // Saves what a request changed as SaveChanges does, but lets a failure go to the
    // caller, who answers with it instead of a box.
    void SaveRequest(const std::function<void()>& change);

    // Tray icon and menu dispatch.
    void Dispatch(TMessage& message) override;
    void WMTrayIcon(TMessage& message);
    void WMTrayMenuChoice(TMessage& message);
    void PrepareMenuPopup();
    void onOpenManageMenuChosen(TObject* sender);
    void onOpenCountMenuChosen(TObject* sender);

    // Menus.
    void onCountMenuPopup(TObject* sender);
    void onManageMenuPopup(TObject* sender);
    void RefreshMenus();
    void BuildCountMenus();
    void BuildResistMenu();
    std::string SlotMenuLabel(int index) const;
    std::string SlotCountLabel(int index) const;
    std::string ResistMenuLabel(int index) const;
    void onSortByClicksLeftChosen(TObject* sender);
    void onSortByFrequencyChosen(TObject* sender);
    void onSortByRegistrationChosen(TObject* sender);

    // Count, undo, pause.
    void onCountChosen(TObject* sender);
    void onUndoChosen(TObject* sender);
    void onPauseChosen(TObject* sender);
    // The goal question after count `change` of slot `n` reached its goal, and what
    // its answer does (reset, the form, nothing).
    void AskAtGoal(int n, const PointChange& change);
    // Sets slot `n`'s points back to 0 and forgets its last count, saved as one action,
    // then logs "リセットしました。" from `loggedFrom` points with `stamp`: the goal
    // question's Yes and the form's Reset alike.
    void resetPoints(int n, const std::string& stamp, std::int32_t loggedFrom);

    // Click history.
    void WriteHistory(const std::string& dateText, std::int32_t oldPoints, std::int32_t newPoints,
                      const std::string& name, const std::string& message);
    void LogCount(const std::string& dateText, std::int32_t oldPoints, std::int32_t newPoints,
                  const std::string& name);

    // Registration form.
    void onRegisterChosen(TObject* sender);
    void onOkPressed(TObject* sender);
    void onDeletePressed(TObject* sender);
    void onResetPressed(TObject* sender);
    void onCancelPressed(TObject* sender);
    void onPointsPerCountKeyPress(TObject* sender, char& key);

    // Options, help, version.
    void onShowCountStatusChosen(TObject* sender);
    void onClickHistoryChosen(TObject* sender);
    void onAutostartChosen(TObject* sender);
    void onRefreshChosen(TObject* sender);
    void onHelpChosen(TObject* sender);
    // Builds the history report beside the log on a thread of its own and opens it
    // when done; a second request while one runs does nothing.
    void onReportChosen(TObject* sender);
    void onVersionChosen(TObject* sender);
    std::string VersionText() const;

    // The notification-icon record, filled once at start-up.
    NOTIFYICONDATA TrayIconData;

    // Menus and actions.
    TPopupMenu countMenu{"countMenu"};
    TPopupMenu manageMenu{"manageMenu"};
    TAction Exit{"Exit", Tr("終了(&X)")};
    TAction Help{"Help", Tr("ヘルプ(&H)")};
    TAction Version{"Version", Tr("バージョン(&V)")};
    TAction openManageMenuAction{"openManageMenuAction", Tr("右のポップアップメニューを表示(&R)")};
    TAction openCountMenuAction{"openCountMenuAction", Tr("左のポップアップメニューを表示(&L)")};

    std::array<TMenuItem*, SlotCount> countItems{};
    std::array<TMenuItem*, SlotCount> undoItems{};
    std::array<TMenuItem*, SlotCount> pauseItems{};
    std::array<TMenuItem*, SlotCount> registerItems{};
    TMenuItem* countItemsSeparator = nullptr;
    TMenuItem* openManageMenuItem = nullptr;
    TMenuItem* countExitSeparator = nullptr;
    TMenuItem* countExitItem = nullptr;
    TMenuItem* undoMenu = nullptr;
    TMenuItem* pauseMenu = nullptr;
    TMenuItem* sortSeparator = nullptr;
    TMenuItem* sortMenu = nullptr;
    TMenuItem* sortByClicksLeftItem = nullptr;
    TMenuItem* sortByProgressItem = nullptr;
    TMenuItem* sortByFrequencyItem = nullptr;
    TMenuItem* sortByRegistrationItem = nullptr;
    TMenuItem* registerMenu = nullptr;
    TMenuItem* optionsSeparator = nullptr;
    TMenuItem* optionsMenu = nullptr;
    TMenuItem* showCountStatusItem = nullptr;
    TMenuItem* clickHistoryItem = nullptr;
    TMenuItem* autostartItem = nullptr;
    TMenuItem* refreshSeparator = nullptr;
    TMenuItem* refreshItem = nullptr;
    TMenuItem* reportSeparator = nullptr;
    TMenuItem* reportItem = nullptr;
    TMenuItem* helpItem = nullptr;
    TMenuItem* versionItem = nullptr;
    TMenuItem* openCountMenuSeparator = nullptr;
    TMenuItem* openCountMenuItem = nullptr;
    TMenuItem* manageExitSeparator = nullptr;
    TMenuItem* manageExitItem = nullptr;

    // Controls of the registration form.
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
    TEdit* slotField = nullptr;

private:
    // Built from the form description by the constructor (ui/).
    void createControls();
    void createMenus();
    // Answers a request with the reason when the INI file, missing at the start beside a
    // log that shows the folder in use, is still missing; false when it may run.
    bool refuseWhileIniMissing(const RequestAnswer& answer) const;
    void runRequestWhenFree(const ActionCommand& command, RequestAnswer answer, int looksLeft);
    void answerStatusNow(const ActionCommand& command, const RequestAnswer& answer);
    // The slot index the form shows, from the hidden field.
    int editedSlot() const;
    // Where the log and the help text are; the executable does not move while it runs,
    // so this is resolved once instead of at every history line.
    const AppFiles m_files = CurrentAppFiles();
    // Slot stamps that could not be read, each reported once.
    std::set<std::pair<int, std::string>> m_reportedStamps;
    // The report being made, and whether its result is still to come.
    std::thread m_reportThread;
    bool m_reportRunning = false;
    // Tasks posted to the loop hold it weakly: gone, the form takes no more of them.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    // Set while a press on the tray icon is handled, its menu and command included (a
    // host's menu choice and a request's command count as presses too).
    bool m_trayPressActive = false;
    // Holds the flag above for one press, and drops it however the press ends.
    class PressInProgress {
    public:
        explicit PressInProgress(bool& flag) : m_flag(flag) { m_flag = true; }
        ~PressInProgress() { m_flag = false; }
        PressInProgress(const PressInProgress&) = delete;
        PressInProgress& operator=(const PressInProgress&) = delete;

    private:
        bool& m_flag;
    };
    void saveFailed(const std::exception& e);
    // Whether the current run of failed saves has been shown.
    bool m_saveErrorShown = false;
    // The INI file was missing at start although the log shows the folder in use: the
    // start writes nothing, and neither does the exit unless an action came between.
    bool m_holdWrites = false;
    // The slot as the registration form showed it, so that OK stores only the fields
    // the person changed and keeps what changed in the file meanwhile.
    RewardSlot m_formShown;
    // Set once saving can never succeed this run; then nothing tries any more.
    bool m_savingStopped = false;
    bool m_startingUp = false;
    bool m_iniExistedAtStart = false;
};

class Backend;

// The main form, for the whole run.
extern TForm1* Form1;

// Hands a request of another process to Form1, waiting for it while the start-up makes
// it; what the channel of either system calls.
void PassRequestToForm(const ChannelRequest& request, TForm1::RequestAnswer answer);

// Runs the tray program on `backend` until it ends: the application object, the form that
// builds everything else at its start, the loop. Returns the process's exit code (1 when
// a system close had to give up saving).
int RunTrayProgram(Backend& backend);
