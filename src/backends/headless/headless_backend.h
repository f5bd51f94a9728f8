#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "widgets/backend.h"
#include "widgets/controls.h"
#include "widgets/shell.h"

// A backend for tests: it shows nothing, records what would have been shown, and
// answers menus and boxes from scripts the test fills in.
class HeadlessBackend final : public Backend {
public:
    // One line per item of an opened menu, as the user would have seen it.
    struct MenuItemView {
        std::string name;
        std::string caption;
        int depth = 0;
        bool visible = true;
        bool enabled = true;
        bool checked = false;
    };
    struct ShownMenu {
        std::string menu;
        TPoint at;
        std::vector<MenuItemView> items;
        const MenuItemView* find(const std::string& name) const;
    };
    struct ShownBox {
        MessageBoxRequest request;
        TModalResult answer = mrNone;
    };

    // Scripts. Each popup takes the next menu choice: the name of an item to choose,
    // or "" to dismiss the menu. Each box takes the next answer; a simple or error
    // box with no scripted answer is answered OK, a dialog with none fails the test.
    std::deque<std::string> menuChoices;
    std::deque<TModalResult> boxAnswers;

    // Records.
    std::vector<ShownMenu> menus;
    std::vector<ShownBox> boxes;
    std::vector<std::string> openedDocuments;
    std::vector<std::string> problems;  // script errors: unanswered dialogs, bad choices
    std::optional<NOTIFYICONDATA> trayIcon;
    std::string trayTooltip;
    // Every notice shown and every id withdrawn, in order; and those on screen now.
    std::vector<Notice> shownNotices;
    std::vector<int> withdrawnNotices;
    std::vector<Notice> openNotices;
    int tooltipSets = 0;
    // What the program asked to hear when the wall clock is set; a test calls it as the
    // system would.
    std::function<void()> wallClockChanged;
    int trayAdds = 0;
    int trayRemoves = 0;
    int foregroundCalls = 0;
    int processMessagesCalls = 0;
    int cursorReads = 0;
    bool quitRequested = false;
    bool formShowing = false;
    std::string focused;

private:
    // Posted from any thread; run on the test's.
    std::mutex m_postedMutex;
    std::condition_variable m_postedArrived;
    std::vector<std::function<void()>> m_posted;
    // Set when the open menu was closed from outside; it then chooses nothing.
    bool m_menuClosed = false;
    bool m_menuOpen = false;

public:
    TPoint cursor{640, 700};
    // Runs while the next menu is open, standing for what the desktop delivers
    // meanwhile (another press on the icon, a signal).
    std::function<void()> whileMenuOpen;
    // Runs while the next message box is open.
    std::function<void()> whileBox;
    // Tasks handed to callLater, with their delay, oldest first.
    std::vector<std::pair<int, std::function<void()>>> later;
    // Runs at the next processing of pending messages (before a tray popup).
    std::function<void()> whileProcessingMessages;
    int popupCloses = 0;
    int modalCancels = 0;

    // Delivers a mouse message of the tray icon to its window, as the desktop does.
    void pressTray(std::intptr_t mouseMessage);
    // The person presses the "Count" button of notice `id`, or clicks the notice; as a
    // desktop does, the notice goes. A notice not on screen is a script error.
    void chooseNoticeCount(int id);
    void clickNotice(int id);

    // Backend.
    void run() override;
    void quit() override { quitRequested = true; }
    void callLater(int milliseconds, std::function<void()> task) override {
        later.push_back({milliseconds, std::move(task)});
    }
    // Runs the tasks waiting now (not those they leave in turn), as the loop would once
    // their time came; returns how many ran.
    int runLater();
    void processMessages() override;
    void post(std::function<void()> task) override;
    // Waits (up to a few seconds) until `count` tasks have been posted since the last
    // run, then runs them, as the loop would. False when they did not come.
    bool runPosted(std::size_t count = 1);
    TModalResult showMessageBox(const MessageBoxRequest& request) override;
    TMenuItem* popupMenu(TPopupMenu& menu, TPoint at) override;
    void closePopupMenu() override;
    void cancelModal() override;
    void addTrayIcon(const NOTIFYICONDATA& data) override;
    void removeTrayIcon(const NOTIFYICONDATA& data) override;
    TPoint cursorPos() override {
        ++cursorReads;
        return cursor;
    }
    void setForegroundWindow(TForm&) override { ++foregroundCalls; }
    void formCreated(TForm&) override {}
    void controlChanged(TControl&) override {}
    void showForm(TForm&) override { formShowing = true; }
    void hideForm(TForm&) override { formShowing = false; }
    void setFocus(TWinControl& control) override { focused = control.name(); }
    void openDocument(const std::string& path) override { openedDocuments.push_back(path); }
    void setTrayTooltip(const std::string& text) override {
        trayTooltip = text;
        ++tooltipSets;
    }
    void watchWallClock(std::function<void()> changed) override {
        wallClockChanged = std::move(changed);
    }
    void showNotice(const Notice& notice) override;
    void withdrawNotice(int id) override;

private:
    // Takes notice `id` off the screen; false when it was not there.
    bool takeOpenNotice(int id);
};
