#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "widgets/application.h"
#include "widgets/component.h"

class TControl;
class TForm;
class TMenuItem;
class TPopupMenu;
class TWinControl;
struct NOTIFYICONDATA;

// A notice the program shows on its own (a reminder), outside any menu or box. `id`
// names it for the program: showing a notice with the id of one still on screen
// replaces it, and withdrawing takes it away.
struct Notice {
    int id = 0;
    std::string title;
    std::string body;
    // The name of the icon image, as the tray record's; "MAINICON" is the program's own.
    std::string icon = "MAINICON";
    // Offer a "Count" button where the desktop's notices can carry one.
    bool offerCount = false;
};

// What the person did with a notice, delivered through Application->invokeGuarded from
// the message loop: its "Count" button, or a click on the notice itself.
struct NoticeHandlers {
    std::function<void(int id)> countChosen;
    std::function<void(int id)> clicked;
};

// What a desktop (or a test) provides to the model. The model calls it when
// something must show; the backend calls back into the model for user events, always
// through Application->invokeGuarded.
class Backend {
public:
    virtual ~Backend() = default;

    // Message loop.
    virtual void run() = 0;
    virtual void quit() = 0;
    virtual void processMessages() = 0;
    // Runs `task` from the message loop once `milliseconds` have passed, outside any
    // handler that runs now.
    virtual void callLater(int milliseconds, std::function<void()> task) = 0;
    // Runs `task` soon on the thread of the message loop, from the loop. Callable from
    // any thread: work done elsewhere (the report) hands its result back this way.
    virtual void post(std::function<void()> task) = 0;

    // Calls `changed` from the loop whenever the wall clock was set (by hand, by time
    // sync, a time zone change) or the machine woke from sleep, so that a wait planned in
    // wall-clock time is planned again. A backend that cannot tell never calls it.
    virtual void watchWallClock(std::function<void()> /*changed*/) {}

    // Modal boxes; the answer is the button chosen (Cancel for Escape or close).
    virtual TModalResult showMessageBox(const MessageBoxRequest& request) = 0;

    // Shows `menu` modally with its top-left corner at `at` and returns the item the
    // user chose, or nullptr when the menu was dismissed. Does not run the item.
    virtual TMenuItem* popupMenu(TPopupMenu& menu, TPoint at) = 0;
    // Closes the popup menu that is open, if any, as dismissed: nothing is chosen.
    virtual void closePopupMenu() = 0;
    // Closes the open popup menu and any open message box, the box answering as Escape
    // would, so that a close request never waits for the user.
    virtual void cancelModal() = 0;

    // Tray icon and pointer.
    virtual void addTrayIcon(const NOTIFYICONDATA& data) = 0;
    virtual void removeTrayIcon(const NOTIFYICONDATA& data) = 0;
    // The icon's two menus and the items that swap between them, for a desktop that
    // draws the menus itself (a tray host's own menu): it shows `left` with `right`
    // in place of `toRight`. Others need not know.
    virtual void setTrayMenus(TPopupMenu& /*left*/, TPopupMenu& /*right*/, TMenuItem& /*toRight*/,
                              TMenuItem& /*toLeft*/) {}
    // The icon's tooltip: the title on its first line, then a line per action. Set after
    // the icon was added, and again whenever it changes; kept across a tray that comes
    // and goes. A backend without tooltips ignores it.
    virtual void setTrayTooltip(const std::string& /*text*/) {}
    // How many UTF-16 units the tooltip may take on this desktop (Win32's szTip: 127),
    // so the program cuts it where it chooses; 0 when there is no such limit.
    virtual std::size_t trayTooltipLimit() const { return 0; }
    virtual TPoint cursorPos() = 0;
    virtual void setForegroundWindow(TForm& form) = 0;

    // The form: created once with all its controls, then mirrored property by
    // property.
    virtual void formCreated(TForm& form) = 0;
    // The form is going away; a backend that mirrors it lets go of it here.
    virtual void formDestroyed(TForm& /*form*/) {}
    virtual void controlChanged(TControl& control) = 0;
    virtual void showForm(TForm& form) = 0;
    virtual void hideForm(TForm& form) = 0;
    virtual void setFocus(TWinControl& control) = 0;

    virtual void openDocument(const std::string& path) = 0;

    // Notices. A backend that cannot show one ignores them (and says so once where the
    // desktop lacks what it takes).
    virtual void showNotice(const Notice& /*notice*/) {}
    virtual void withdrawNotice(int /*id*/) {}
    void setNoticeHandlers(NoticeHandlers handlers) { m_noticeHandlers = std::move(handlers); }

    // Every handler has returned (the program is back at its message loop): a backend
    // that mirrors the menus elsewhere brings that copy up to date.
    virtual void handlersDone() {}

protected:
    // For backends: hand what the person did with notice `id` to the program, guarded.
    // Call from the loop, never inside the desktop's own callback that may not block.
    void noticeCountChosen(int id);
    void noticeClicked(int id);

private:
    NoticeHandlers m_noticeHandlers;
};
