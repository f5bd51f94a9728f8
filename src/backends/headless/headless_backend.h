#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "widgets/backend.h"

// A backend for tests: it shows nothing, records what would have been shown, answers
// menus and boxes from scripts the test fills in, and keeps a time of its own for its
// timers, which the test moves on.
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
        ScreenPoint at;
        std::vector<MenuItemView> items;
        const MenuItemView* find(const std::string& name) const;
    };
    struct ShownBox {
        MessageBoxRequest request;
        BoxAnswer answer = BoxAnswer::Ok;
    };
    // A task handed to callLater: its delay, and when it is due on the backend's time.
    struct Timer {
        int delay = 0;
        std::function<void()> task;
        int id = 0;
        std::int64_t due = 0;
    };

    // Scripts. Each popup takes the next menu choice: the name of an item to choose,
    // or "" to dismiss the menu. Each box takes the next answer; a plain or error box
    // with no scripted answer is answered OK, a question with none fails the test.
    std::deque<std::string> menuChoices;
    std::deque<BoxAnswer> boxAnswers;
    // No notification server: every notice shown is told back as not shown.
    bool noticesUnavailable = false;

    // Records.
    std::vector<ShownMenu> menus;
    std::vector<ShownBox> boxes;
    std::vector<std::string> openedDocuments;
    std::vector<std::string> problems;  // script errors: unanswered questions, bad choices
    std::optional<TrayIcon> trayIcon;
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
    // How many times the icon's picture was drawn anew while it showed.
    int trayIconUpdates = 0;
    int trayRemoves = 0;
    int foregroundCalls = 0;
    int processMessagesCalls = 0;
    int cursorReads = 0;
    // How often the program was asked to show itself, as a second launch asks.
    int showRequests = 0;
    bool quitRequested = false;
    // The registration dialog as the person sees it, and the control with the focus.
    bool formShowing = false;
    std::string focused;
    // Tasks handed to callLater and not yet run, oldest first.
    std::vector<Timer> later;

    ScreenPoint cursor{640, 700};
    // Runs while the next menu is open, standing for what the desktop delivers
    // meanwhile (another press on the icon, a signal).
    std::function<void()> whileMenuOpen;
    // Runs while the next message box is open.
    std::function<void()> whileBox;
    // Runs at the next processing of pending messages (before a tray popup).
    std::function<void()> whileProcessingMessages;
    int popupCloses = 0;
    int modalCancels = 0;

    // What the person does, delivered as the desktop does: guarded, from the loop.
    void pressTray(TrayPress press);
    // A choice in the tray host's copy of the menus.
    void hostChooses(MenuItem& item);
    // The person presses the "Count" button of notice `id`, or clicks the notice; as a
    // desktop does, the notice goes, unless it stays until withdrawn. A notice not on
    // screen is a script error.
    void chooseNoticeCount(int id);
    void clickNotice(int id);
    // A "Count" the server delivers for notice `id` whatever the program did with it
    // meanwhile: pressed a second time before the server heard the notice was withdrawn,
    // or sent twice.
    void deliverLateNoticeCount(int id) { noticeCountChosen(id); }
    // A request of another process, as the channel hands it on.
    void deliverRequest(const ChannelRequest& request,
                        const std::function<void(const ChannelReply&)>& answer);

    // The registration dialog's controls, by their names in the layout. Text goes into
    // an edit as typed text does (a number counts only when whole and in range); a
    // typed key passes the edit's filter or comes back as '\0'.
    const DialogLayout& dialogLayout() const { return m_layout; }
    std::string dialogText(const std::string& control) const;
    void typeInto(const std::string& control, const std::string& text);
    char pressKey(const std::string& control, char key);
    int dialogNumber(const std::string& control) const;
    void stepTo(const std::string& control, int value);
    bool dialogChecked(const std::string& control) const;
    // A click on a choice (which checks it) or on a check box (which turns it over).
    void check(const std::string& control);
    bool dialogTabStop(const std::string& control) const;
    bool dialogShown(const std::string& control) const;
    std::string dialogCaption(const std::string& control) const;
    std::string dialogTitle() const { return m_fields.caption; }
    void pressButton(DialogButton button);

    // Runs the timers due now (not those they leave in turn), as the loop would at its
    // next turn; returns how many ran.
    int runLater();
    // The backend's time moves on by `milliseconds`: every timer due meanwhile runs, in
    // the order they fall due, those they leave in turn included.
    void advance(std::int64_t milliseconds);
    // Waits (up to a few seconds) until `count` tasks have been posted since the last
    // run, then runs them, as the loop would. False when they did not come.
    bool runPosted(std::size_t count = 1);

    // Backend.
    void run() override;
    void quit() override { quitRequested = true; }
    void processMessages() override;
    int callLater(int milliseconds, std::function<void()> task) override;
    void cancelLater(int timer) override;
    void post(std::function<void()> task) override;
    BoxAnswer showMessageBox(const MessageBoxRequest& request) override;
    MenuItem* popupMenu(PopupMenu& menu, ScreenPoint at) override;
    void closePopupMenu() override;
    void cancelModal() override;
    void showTrayIcon(const TrayIcon& icon) override;
    void hideTrayIcon() override;
    void updateTrayIcon(const TrayIcon& icon) override;
    ScreenPoint cursorPos() override {
        ++cursorReads;
        return cursor;
    }
    void takeForeground() override { ++foregroundCalls; }
    void setDialogLayout(const DialogLayout& layout) override;
    void showDialog(const RegistrationFields& fields, const std::string& focus) override;
    RegistrationFields readDialog() override;
    void hideDialog() override { formShowing = false; }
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
    void showYourself() override { ++showRequests; }

private:
    // Takes notice `id` off the screen; false when it was not there.
    bool takeOpenNotice(int id);
    // The layout's control of that name; a script error when there is none.
    const DialogControl* control(const std::string& name) const;

    // Posted from any thread; run on the test's.
    std::mutex m_postedMutex;
    std::condition_variable m_postedArrived;
    std::vector<std::function<void()>> m_posted;
    // Set when the open menu was closed from outside; it then chooses nothing.
    bool m_menuClosed = false;
    bool m_menuOpen = false;
    std::int64_t m_now = 0;
    int m_nextTimer = 1;
    DialogLayout m_layout;
    RegistrationFields m_fields;
    // What each number's edit shows, which may be typed text that did not count.
    std::map<std::string, std::string> m_numberTexts;
};
