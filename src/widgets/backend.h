#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "os/command_channel.h"
#include "widgets/menus.h"
#include "widgets/message_boxes.h"
#include "widgets/notices.h"
#include "widgets/registration_dialog.h"
#include "widgets/tray_icon.h"

class Application;

// What the person does with what a backend shows, as the program hears it. Declared
// here and implemented by the program above; a backend delivers each event from its
// loop, guarded, never inside the desktop's own callback.
class DesktopEvents {
public:
    virtual ~DesktopEvents() = default;
    virtual void trayPressed(TrayPress press) = 0;
    // A choice in a menu the tray host draws itself (the program checks it again).
    virtual void hostMenuChosen(MenuItem& item) = 0;
    virtual void noticeCountChosen(int id) = 0;
    virtual void noticeClicked(int id) = 0;
    // Notice `id` could not be shown (no notification server, no icon to carry it).
    virtual void noticeNotShown(int id) = 0;
    virtual void dialogButtonPressed(DialogButton button) = 0;
};

// What a desktop (or a test) provides to the program: the loop, the tray icon and its
// menus, the message boxes, the registration dialog, notices, "open this document". The
// program calls it when something must show; the backend reports what the person did to
// the DesktopEvents it is given, always through the application's guard. It decides
// nothing.
class Backend {
public:
    virtual ~Backend() = default;

    // The run it serves, set by the Application while it lives.
    void attach(Application* application) { m_application = application; }
    // Who hears what the person does; nullptr: nobody (the program is not made yet).
    void setEvents(DesktopEvents* events) { m_events = events; }
    // Who answers the requests of other processes; unset, they are refused.
    void setRequestHandler(RequestHandler handler) { m_requestHandler = std::move(handler); }

    // Message loop.
    virtual void run() = 0;
    virtual void quit() = 0;
    virtual void processMessages() = 0;
    // Runs `task` from the message loop once `milliseconds` have passed, outside any
    // handler that runs now. Returns the timer's number for cancelLater.
    virtual int callLater(int milliseconds, std::function<void()> task) = 0;
    // The timer will not run; one that ran or was cancelled already is no matter.
    virtual void cancelLater(int timer) = 0;
    // Runs `task` soon on the thread of the message loop, from the loop. Callable from
    // any thread: work done elsewhere (the report) hands its result back this way.
    virtual void post(std::function<void()> task) = 0;

    // Calls `changed` from the loop whenever the wall clock was set (by hand, by time
    // sync, a time zone change) or the machine woke from sleep, so that a wait planned in
    // wall-clock time is planned again. A backend that cannot tell never calls it.
    virtual void watchWallClock(std::function<void()> /*changed*/) {}

    // Modal boxes; the answer is the button chosen (see BoxAnswer for Escape).
    virtual BoxAnswer showMessageBox(const MessageBoxRequest& request) = 0;

    // Shows `menu` modally with its top-left corner at `at` and returns the item the
    // user chose, or nullptr when the menu was dismissed. Does not run the item.
    virtual MenuItem* popupMenu(PopupMenu& menu, ScreenPoint at) = 0;
    // Closes the popup menu that is open, if any, as dismissed: nothing is chosen.
    virtual void closePopupMenu() = 0;
    // Closes the open popup menu and any open message box, the box answering as Escape
    // would, so that a close request never waits for the user.
    virtual void cancelModal() = 0;

    // The tray icon, from its show to its hide; its presses go to trayPressed.
    virtual void showTrayIcon(const TrayIcon& icon) = 0;
    virtual void hideTrayIcon() = 0;
    // The icon's picture changed while it shows (what is drawn over the mark): drawn
    // again wherever the icon is now, at every size the desktop asks for, and kept
    // across a tray that comes and goes. A backend without an icon ignores it.
    virtual void updateTrayIcon(const TrayIcon& /*icon*/) {}
    // The icon's two menus and the items that swap between them, for a desktop that
    // draws the menus itself (a tray host's own menu): it shows `left` with `right` in
    // place of `toRight`. Others need not know.
    virtual void setTrayMenus(PopupMenu& /*left*/, PopupMenu& /*right*/, MenuItem& /*toRight*/,
                              MenuItem& /*toLeft*/) {}
    // The icon's tooltip: the title on its first line, then a line per action. Set after
    // the icon was shown, and again whenever it changes; kept across a tray that comes
    // and goes. A backend without tooltips ignores it.
    virtual void setTrayTooltip(const std::string& /*text*/) {}
    // How many UTF-16 units the tooltip may take on this desktop (Win32's szTip: 127),
    // so the program cuts it where it chooses; 0 when there is no such limit.
    virtual std::size_t trayTooltipLimit() const { return 0; }
    virtual ScreenPoint cursorPos() = 0;
    // The program's window to the front before a menu of ours opens, so that a click
    // elsewhere closes the menu.
    virtual void takeForeground() = 0;

    // The registration dialog, built from `layout` when it is first needed; the one
    // window of the program, whose close from outside is the user's close request.
    virtual void setDialogLayout(const DialogLayout& layout) = 0;
    // Fills the dialog with `fields`, shows it centred and puts the focus on the control
    // named `focus`.
    virtual void showDialog(const RegistrationFields& fields, const std::string& focus) = 0;
    // The fields as the person has entered them now: each number the one its field would
    // show once editing ends (a whole number in range, else the last one that counted).
    virtual RegistrationFields readDialog() = 0;
    virtual void hideDialog() = 0;

    virtual void openDocument(const std::string& path) = 0;

    // Notices. A backend that cannot show one says so once where the desktop lacks what
    // it takes, and tells the program through noticeNotShown.
    virtual void showNotice(const Notice& /*notice*/) {}
    virtual void withdrawNotice(int /*id*/) {}

    // What a second launch of the program asks the running copy for: the count menu
    // beside the icon, or the program's window where no menu of ours can open beside it
    // (the icon on a Wayland host), or where there is no icon at all.
    virtual void showYourself() = 0;

    // Every handler has returned (the program is back at its loop): a backend that
    // mirrors the menus elsewhere brings that copy up to date.
    virtual void handlersDone() {}

protected:
    // The run this backend serves, or nullptr outside one.
    Application* application() const { return m_application; }
    // For backends: hand what the person did to the program, guarded. Call from the
    // loop, never inside the desktop's own callback that may not block.
    void trayPressed(TrayPress press);
    void hostMenuChosen(MenuItem& item);
    void noticeCountChosen(int id);
    void noticeClicked(int id);
    void noticeNotShown(int id);
    void dialogButtonPressed(DialogButton button);
    const RequestHandler& requestHandler() const { return m_requestHandler; }

private:
    void deliver(const std::function<void(DesktopEvents&)>& event);

    Application* m_application = nullptr;
    DesktopEvents* m_events = nullptr;
    RequestHandler m_requestHandler;
};
