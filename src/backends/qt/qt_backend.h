#pragma once

#include <functional>
#include <memory>

#include "os/command_channel.h"
#include "widgets/backend.h"

class NotificationClient;
class QDialog;
class QSystemTrayIcon;
class QWidget;
class TrayWindow;

// The desktop backend on Qt 6 Widgets. It owns the QApplication, shows the tray icon,
// the popup menus, the message boxes and a mirror of each model form, and hands what
// the user does back to the model through Application->invokeGuarded. Nothing outside
// this folder sees Qt: the header names Qt types only by declaration.
class QtBackend final : public Backend {
public:
    QtBackend(int& argc, char** argv);
    ~QtBackend() override;
    QtBackend(const QtBackend&) = delete;
    QtBackend& operator=(const QtBackend&) = delete;

    // Backend.
    void run() override;
    void quit() override;
    void processMessages() override;
    void post(std::function<void()> task) override;
    TModalResult showMessageBox(const MessageBoxRequest& request) override;
    TMenuItem* popupMenu(TPopupMenu& menu, TPoint at) override;
    void closePopupMenu() override;
    void cancelModal() override;
    void addTrayIcon(const NOTIFYICONDATA& data) override;
    void removeTrayIcon(const NOTIFYICONDATA& data) override;
    void setTrayMenus(TPopupMenu& left, TPopupMenu& right, TMenuItem& toRight,
                      TMenuItem& toLeft) override;
    TPoint cursorPos() override;
    void setForegroundWindow(TForm& form) override;
    void formCreated(TForm& form) override;
    void formDestroyed(TForm& form) override;
    void controlChanged(TControl& control) override;
    void showForm(TForm& form) override;
    void hideForm(TForm& form) override;
    void setFocus(TWinControl& control) override;
    void openDocument(const std::string& path) override;
    void handlersDone() override;
    void setTrayTooltip(const std::string& text) override;
    void showNotice(const Notice& notice) override;
    void withdrawNotice(int id) override;
    void watchWallClock(std::function<void()> changed) override;

    void callLater(int milliseconds, std::function<void()> task) override;

    // Watches the channel other processes of ours ask through (see OpenShowChannel);
    // -1 watches nothing. "show" is answered here; every other request goes to
    // `handler` with the function that answers it.
    void watchRequests(int channel, RequestHandler handler);
    // Replaces the test for a tray that can take the icon, and looks again at once.
    void setTrayProbe(std::function<bool()> probe);

    // What is (or would be) on screen, for tests and checks; asking builds a form's
    // widgets if they are not built yet.
    QDialog* formWindow(const TForm& form) const;
    QWidget* widgetFor(const TControl& control) const;
    QSystemTrayIcon* trayIcon() const;
    // The window that stands in for the icon while there is no tray, or nullptr.
    TrayWindow* trayWindow() const;
    // The client of the notification server, made with the first notice; or nullptr.
    NotificationClient* notificationClient() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
