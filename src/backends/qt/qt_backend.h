#pragma once

#include <functional>
#include <memory>
#include <string>

#include "widgets/backend.h"

class NotificationClient;
class QDialog;
class QSystemTrayIcon;
class QWidget;
class RegistrationDialog;
class TrayWindow;

// The desktop backend on Qt 6 Widgets. It owns the QApplication, shows the tray icon,
// the popup menus, the message boxes and the registration dialog, and hands what the
// user does back to the program through the application's guard. Nothing outside this
// folder sees Qt: the header names Qt types only by declaration.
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
    void setTrayMenus(PopupMenu& left, PopupMenu& right, MenuItem& toRight,
                      MenuItem& toLeft) override;
    ScreenPoint cursorPos() override;
    void takeForeground() override;
    void setDialogLayout(const DialogLayout& layout) override;
    void showDialog(const RegistrationFields& fields, const std::string& focus) override;
    RegistrationFields readDialog() override;
    void hideDialog() override;
    void openDocument(const std::string& path) override;
    void handlersDone() override;
    void setTrayTooltip(const std::string& text) override;
    void showNotice(const Notice& notice) override;
    void withdrawNotice(int id) override;
    void watchWallClock(std::function<void()> changed) override;
    void showYourself() override;

    // Watches the channel other processes of ours ask through (see OpenRequestChannel);
    // -1 watches nothing. "show" is answered here; every other request goes to the
    // program's request handler.
    void watchRequests(int channel);
    // Replaces the test for a tray that can take the icon, and looks again at once.
    void setTrayProbe(std::function<bool()> probe);
    // Keeps the record of the notices on screen in the file `path` (see
    // NotificationClient::keepRecordIn); one the run before left behind is dealt with now.
    void keepNoticesRecordIn(const std::string& path);

    // What is (or would be) on screen, for tests and checks; asking builds the dialog if
    // it is not built yet.
    RegistrationDialog* dialog();
    QSystemTrayIcon* trayIcon() const;
    // The window that stands in for the icon while there is no tray, or nullptr.
    TrayWindow* trayWindow() const;
    // The client of the notification server, made with the first notice; or nullptr.
    NotificationClient* notificationClient() const;
    // Callers of other processes connected now.
    std::size_t requestCallers() const;

private:
    NotificationClient& notices();
    // A press on the icon, or a choice in a host's copy of the menus, as the icon's place
    // reports them.
    void deliverPress(TrayPress press);
    void chooseFromHost(MenuItem& item);

    struct Impl;
    std::unique_ptr<Impl> d;
};
