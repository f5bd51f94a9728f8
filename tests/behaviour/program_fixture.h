#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/headless/headless_backend.h"
#include "base/clock.h"
#include "base/language.h"
#include "support/test_files.h"
#include "widgets/application.h"

class TrayProgram;

// The driver of the behaviour scenarios: a whole program on the headless backend, a
// temporary folder holding the executable's files and a clock that stands still. The
// scenarios reach the program only through what this class offers (verbs a person or
// another process would use, and views of what the program holds), so that they stay the
// same when the program's inside is rearranged; only this driver follows such changes.
//
// Menu items and form controls go by the program's own names for them: countItem0 …
// countItem9, undoItem0 …, pauseItem0 …, registerItem0 …, undoMenu, pauseMenu, sortMenu,
// registerMenu, optionsMenu, showCountStatusItem, clickHistoryItem, autostartItem,
// refreshItem, reportItem, helpItem, versionItem, openCountMenuItem, openManageMenuItem,
// countExitItem, manageExitItem, the separators; the menus themselves are countMenu and
// manageMenu. Form controls go by their names in the form's layout (nameEdit, okButton …).
class ProgramTest : public testing::Test {
public:
    // What the program holds for one action.
    struct SlotView {
        std::string name;
        std::string registeredAt;
        std::string goalMessage;
        int point = 0;
        int goal = 0;
        int nowPoint = 0;
        std::string lastCount;  // LastPointUpDateTime
        int cycle = 0;          // hours: 0, 1, 24, 168
        bool calendarCycle = true;
        bool atLeastGoal = true;
        bool registered = false;
        std::string remindAt;  // RemindAt as held, bad values too
    };
    // What the program holds of its settings section.
    struct SettingsView {
        int exeCounter = 0;
        int allClickCounter = 0;
        int allPointCounter = 0;
        bool showCountStatus = false;  // NowPointHide
        bool clickHistory = false;
        std::array<std::string, 10> actionNames;
    };
    // One menu as it was shown, its items named as above.
    struct MenuItemView {
        std::string name;
        std::string caption;
        int depth = 0;
        bool visible = true;
        bool enabled = true;
        bool checked = false;
    };
    struct MenuView {
        std::string menu;
        ScreenPoint at;
        std::vector<MenuItemView> items;
        const MenuItemView* find(const std::string& name) const;
    };
    // One control of the registration form as the person sees and uses it, by its name
    // in the form's layout: an edit's text (typed in as a person types), a number's
    // position, a choice's check mark, a caption.
    class FormField {
    public:
        FormField(HeadlessBackend& backend, std::string name)
            : m_backend(backend), m_name(std::move(name)) {}
        const std::string& name() const { return m_name; }
        std::string text() const { return m_backend.dialogText(m_name); }
        void setText(const std::string& text) { m_backend.typeInto(m_name, text); }
        // The key as the edit takes it, '\0' when it refuses it.
        char keyPress(char key) { return m_backend.pressKey(m_name, key); }
        int position() const { return m_backend.dialogNumber(m_name); }
        void setPosition(int position) { m_backend.stepTo(m_name, position); }
        bool checked() const { return m_backend.dialogChecked(m_name); }
        // A choice is checked by a click; nothing unchecks it but another of its group.
        void setChecked(bool checked);
        bool tabStop() const { return m_backend.dialogTabStop(m_name); }
        bool visible() const { return m_backend.dialogShown(m_name); }
        std::string caption() const { return m_backend.dialogCaption(m_name); }
        std::vector<std::string> lines() const;

    private:
        HeadlessBackend& m_backend;
        std::string m_name;
    };
    // The registration form's controls, by what they hold. An edit with arrows is one
    // control, whether its text or its position is asked for.
    struct FormView {
        FormField* actionLabel = nullptr;
        FormField* nameEdit = nullptr;
        FormField* pointsPerCountEdit = nullptr;
        FormField* pointsPerCountSpin = nullptr;
        FormField* messageLabel = nullptr;
        FormField* goalMessageEdit = nullptr;
        FormField* goalEdit = nullptr;
        FormField* goalSpin = nullptr;
        FormField* cycleGroup = nullptr;
        FormField* noCycleRadio = nullptr;
        FormField* hourlyRadio = nullptr;
        FormField* dailyRadio = nullptr;
        FormField* weeklyRadio = nullptr;
        FormField* versionMemo = nullptr;
        FormField* countStatusGroup = nullptr;
        FormField* lastCountEdit = nullptr;
        FormField* pointsNowEdit = nullptr;
        FormField* cycleTypeGroup = nullptr;
        FormField* calendarRadio = nullptr;
        FormField* elapsedRadio = nullptr;
        FormField* goalRuleGroup = nullptr;
        FormField* atLeastRadio = nullptr;
        FormField* overRadio = nullptr;
        FormField* okButton = nullptr;
        FormField* deleteButton = nullptr;
        FormField* resetButton = nullptr;
        FormField* cancelButton = nullptr;
        FormField* reminderGroup = nullptr;
        FormField* reminderOffRadio = nullptr;
        FormField* reminderOnRadio = nullptr;
        FormField* reminderTimeEdit = nullptr;
        // reminderMondayCheck … reminderSundayCheck.
        std::array<FormField*, 7> reminderDayChecks{};
    };
    // What a request of another process, or the command line, answered.
    struct Reply {
        int exitCode = -1;
        std::string out;
        std::string err;
    };

    // --- the program's life ---------------------------------------------------------
    // Runs the start-up sequence, as launching the program does.
    void start();
    // The system's language for what follows; every test starts in Japanese, the texts
    // the other tests check.
    void speak(Language language);
    // Chooses Exit from the management menu; true when the program ended.
    bool exitProgram();
    // Exit (unless done already), then a new start: the way a user finds the data again.
    void restart();
    // The process dies (kill -9, a crash, a power cut): nothing of the shutdown runs, so
    // the file holds only what was saved before.
    void kill();
    // kill(), then a new start.
    void crashAndRestart();
    // A new process after the last one ended or died, not yet started.
    void newProcess();
    // The desktop ends the session, or a signal asks the program to end.
    void systemClose();
    // What the close query answers: true when the window may close.
    bool closeQuery();
    // Whether the program still holds its settings: the shutdown has not run to its end.
    bool running() const;
    int exitCode() const;
    // Where the program believes its executable is (its files live beside it).
    void placeExecutable(const std::string& path);

    // --- presses and menus ----------------------------------------------------------
    // Presses the icon and chooses the items named, one per menu that opens ("" dismisses).
    void choose(TrayPress press, std::initializer_list<std::string> items);
    void count(int slot);
    void openForm(int slot);
    // A choice in a menu the tray host draws, delivered as the host delivers it.
    void hostChooses(const std::string& item);
    // The state of a menu item now, without opening a menu.
    bool itemChecked(const std::string& item) const;
    std::vector<MenuView> menus() const;
    MenuView lastMenu() const;

    // --- the registration form ------------------------------------------------------
    // Registers slot `slot` through the form.
    void registerSlot(int slot, const std::string& name, int point, int goal,
                      const std::string& message = "");
    // Clicks a button as the person would; a failure goes to the error box.
    void press(FormField* button);
    std::string formCaption() const;
    // The slot the form shows.
    int editedSlot() const;
    // The name of the control that has the focus.
    std::string focusedControl() const;
    // The text a control shows: an edit's text, a group's or a button's caption.
    static std::string shownText(const FormField* control);

    // Sets the reminder of slot `slot` through its form ("" switches it off) and presses OK.
    void setReminder(int slot, const std::string& time);

    // --- time -----------------------------------------------------------------------
    // Time passes: the clock moves on by `milliseconds` and every timer due meanwhile
    // fires, as the loop lets them once their time comes.
    void passTime(std::int64_t milliseconds);
    // The loop runs on for `milliseconds` with nothing else happening, the clock standing
    // still as it does in these tests: only the timers due meanwhile fire.
    void waitOnTheLoop(std::int64_t milliseconds);
    // Someone sets the wall clock (by hand, time sync, waking from sleep) to `to`, and
    // the system tells the program so.
    void setWallClock(LocalTime to);

    // --- what the program holds -----------------------------------------------------
    SlotView slot(int n) const;
    SettingsView settings() const;

    // --- other processes ------------------------------------------------------------
    // Whether the caller of a request still waits for its answer; none: it always does.
    using CallerWaiting = std::function<bool()>;
    // Hands a request (`count`, `undo`, `status`, `status-json`, as the wire spells them)
    // to the running copy as its channel does and runs the loop until it is answered.
    Reply request(const std::string& verb, const std::string& argument,
                  CallerWaiting callerWaiting = {});
    // The same without running the loop: `into` is set once the answer comes.
    void sendRequest(const std::string& verb, const std::string& argument,
                     std::optional<Reply>& into, CallerWaiting callerWaiting = {});
    // A request that arrives while the program is still being made, before its start.
    void sendRequestBeforeStart(const std::string& verb, const std::string& argument,
                                std::optional<Reply>& into);
    // The command line with no copy running: `count`, `undo`, `status` or `status-json` on
    // the files.
    Reply offline(const std::string& verb, const std::string& argument);

    // --- the files ------------------------------------------------------------------
    // Called with the temporary file of every INI commit, just before it replaces the
    // file; it may throw to make the commit fail.
    void onCommit(void (*hook)(const std::string& tempPath));

    std::string iniPath() const { return m_dir.file("plaudex.ini"); }
    std::string logPath() const { return m_dir.file("plaudex.log"); }
    std::string ini() const { return readBytes(iniPath()); }
    std::string log() const { return readBytes(logPath()); }

    const HeadlessBackend::ShownBox& lastBox() const { return backend.boxes.back(); }
    // The notices that told of a merge, in the order they were shown.
    std::vector<Notice> mergeNotices() const;
    // How many times notice `id` was shown, and whether it is on screen now.
    int timesShown(int id) const;
    bool noticeOpen(int id) const;
    // What the running program does on a thread of its own (the day's backup) is done.
    void waitForBackgroundWork();
    // Runs `body` as an event handler runs: a failure goes to the error box.
    void runGuarded(const std::function<void()>& body);
    Application& application() { return *m_app; }

protected:
    ProgramTest();
    ~ProgramTest() override;

    TempDir m_dir;
    FixedClock clock{{2006, 8, 18, 9, 5, 3, 0}};
    HeadlessBackend backend;
    FormView form;

private:
    void dropProgram();
    // Makes the program of this process if it is not made yet.
    void makeProgram();
    std::vector<std::unique_ptr<FormField>> m_fields;
    std::unique_ptr<Application> m_app;
    std::unique_ptr<TrayProgram> m_program;
    bool m_started = false;
};
