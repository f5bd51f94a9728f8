#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "widgets/backend.h"

struct HWND__;
class RegistrationDialog;

// The native Windows backend, plain Win32 with no toolkit. It owns a hidden top-level
// window that receives the tray icon's callbacks, Explorer's "TaskbarCreated" and the
// session's end, and shows the popup menus, the message boxes and the registration
// dialog. What the user does goes back to the program through the application's guard.
// The header names no Windows type but by declaration.
class Win32Backend final : public Backend {
public:
    Win32Backend();
    ~Win32Backend() override;
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    // Backend.
    void run() override;
    void quit() override;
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
    ScreenPoint cursorPos() override;
    void takeForeground() override;
    void setDialogLayout(const DialogLayout& layout) override;
    void showDialog(const RegistrationFields& fields, const std::string& focus) override;
    RegistrationFields readDialog() override;
    void hideDialog() override;
    void openDocument(const std::string& path) override;
    void setTrayTooltip(const std::string& text) override;
    std::size_t trayTooltipLimit() const override;
    // A balloon from the icon (a toast on current Windows). It has no buttons, so a
    // "Count" button is never offered; a click on it is the notice's click. The icon has
    // one balloon at a time: the others wait their turn, each going up once the one
    // before has gone.
    void showNotice(const Notice& notice) override;
    void withdrawNotice(int id) override;
    void watchWallClock(std::function<void()> changed) override;
    void showYourself() override;

    // Listens for other processes of ours on the pipe of `name` (see RequestPipeName).
    // "show" opens the count menu; every other request goes to the program's handler.
    void watchRequests(const std::string& name);

    // What is on screen, for checks: the hidden owner of the tray icon, and the
    // registration dialog (built when first asked for).
    HWND__* trayWindow() const;
    RegistrationDialog* dialog();
    // The width in pixels of the tray icon's image; 0 while there is none.
    int trayIconSize() const;
    // The tray icon's image as ARGB pixels (see iconPixels); empty while there is none.
    std::vector<std::uint32_t> trayIconPixels() const;
    // The tip the icon carries, and the notice whose balloon Windows took and has not
    // yet hidden (-1: none).
    std::wstring trayTip() const;
    int noticeShowing() const;
    // How many notices wait for the balloon.
    std::size_t noticesWaiting() const;
    // How long a balloon may stay up before the next one goes up, where the shell never
    // says that it went (Wine); for tests, which cannot wait half a minute.
    void setBalloonWait(int milliseconds);
    // The message the icon sends its window, with the mouse or balloon event in lParam.
    unsigned trayCallbackMessage() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
