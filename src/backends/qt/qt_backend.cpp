#include "backends/qt/qt_backend.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QLibraryInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include "backends/qt/icon_place.h"
#include "backends/qt/menu_builder.h"
#include "backends/qt/menu_placement.h"
#include "backends/qt/message_box.h"
#include "backends/qt/notification_client.h"
#include "backends/qt/on_wayland.h"
#include "backends/qt/registration_dialog.h"
#include "backends/qt/request_reader.h"
#include "backends/qt/signal_bridge.h"
#include "backends/qt/sni_item.h"
#include "backends/qt/wall_clock_watch.h"
#include "base/language.h"
#include "os/instance_guard.h"
#include "widgets/application.h"

namespace {

// Closes the open popup menu and its submenus as dismissed.
void closeOpenPopups() {
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
}

}  // namespace

struct QtBackend::Impl {
    std::unique_ptr<QApplication> app;
    QTranslator qtTexts;
    std::unique_ptr<SignalBridge> signalBridge;
    // Whether the program wants its icon now.
    bool iconShown = false;
    // Where the icon lives, made with the application.
    std::unique_ptr<IconPlace> icon;
    // The requests of other processes of ours.
    std::unique_ptr<RequestReader> requests;
    std::unique_ptr<NotificationClient> notices;
    // Where the notices on screen are recorded; empty: nowhere.
    std::string noticesRecord;
    std::unique_ptr<WallClockWatch> wallClock;
    // The registration dialog's layout, and its widgets once built. They are built when
    // first needed (the dialog is shown, or asked for): the program's form stays hidden
    // until a slot is edited, and its widgets and fonts would otherwise cost a quarter
    // more memory from start-up on.
    std::optional<DialogLayout> layout;
    std::unique_ptr<RegistrationDialog> dialog;
    bool quitRequested = false;
    // The popup menu on screen, if any: one at a time.
    QPointer<QMenu> openMenu;
    // The timers of callLater, by their number.
    std::map<int, QTimer*> timers;
    int nextTimer = 1;
};

QtBackend::QtBackend(int& argc, char** argv) : d(std::make_unique<Impl>()) {
    d->app = std::make_unique<QApplication>(argc, argv);
    // To the desktop the program is plaudex, whatever the executable or module is called:
    // Qt would take the Wayland app_id and the X window class from those names.
    QCoreApplication::setApplicationName(QStringLiteral("plaudex"));
    QGuiApplication::setDesktopFileName(QStringLiteral("plaudex"));
    // The form is hidden most of the time; closing it or a box never ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's own texts (an edit's context menu and the like) speak the program's language:
    // Japanese from qtbase_ja, English as Qt has them. Without the file they stay English.
    if (CurrentLanguage() == Language::Japanese) {
        if (d->qtTexts.load(QStringLiteral("qtbase_ja"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(&d->qtTexts);
        } else {
            std::fputs("plaudex: Qt's Japanese texts (qtbase_ja) are not installed\n", stderr);
        }
    }

    // The close request of a signal: the same as Exit, taken after whatever handler is
    // running.
    d->signalBridge = std::make_unique<SignalBridge>([this](int) {
        if (Application* app = application()) {
            app->requestClose(Application::CloseSource::System);
        }
    });

    d->icon = std::make_unique<IconPlace>(IconPlace::Hooks{
        [this](TrayPress press) { deliverPress(press); },
        [this](MenuItem& item) { chooseFromHost(item); }, [this] { return !d->openMenu.isNull(); },
        [this](PopupMenu& menu) {
            // The captions, checks and enabled states the program would show at a popup.
            if (Application* app = application(); app && menu.onPopup) {
                app->guarded([&menu] { menu.onPopup(); });
            }
        },
        [this] {
            if (Application* app = application()) {
                app->requestClose(Application::CloseSource::User);
            }
        }});

    QObject::connect(
        d->app.get(), &QGuiApplication::commitDataRequest, d->app.get(),
        [this](QSessionManager& manager) {
            Application* app = application();
            if (!app || app->terminated()) {
                return;
            }
            const bool mayInteract = manager.allowsInteraction();
            // Inside an open menu or box the close closes it and runs as soon as its
            // handler has returned, right after this answer: the save cannot be waited
            // for here, so the session is not refused for a save not yet tried.
            const bool deferred = app->handling();
            app->requestClose(Application::CloseSource::System);
            // The shutdown failed (its error box has been shown): keep the session, so
            // the user can still save through Exit.
            if (mayInteract) {
                if (!deferred && !app->terminated()) {
                    manager.cancel();
                }
                manager.release();
            }
        },
        Qt::DirectConnection);
}

QtBackend::~QtBackend() {
    d->wallClock.reset();
    d->notices.reset();
    d->dialog.reset();
    d->requests.reset();
    for (const auto& [number, timer] : d->timers) {
        delete timer;
    }
    d->timers.clear();
    d->icon.reset();
    d->signalBridge.reset();
}

void QtBackend::run() {
    // A quit that came before the loop started (a close during start-up) still holds.
    if (d->quitRequested) {
        return;
    }
    QApplication::exec();
}

void QtBackend::quit() {
    d->quitRequested = true;
    QCoreApplication::quit();
}

void QtBackend::processMessages() {
    QCoreApplication::processEvents();
}

void QtBackend::post(std::function<void()> task) {
    // Queued to the application object, so it runs in the loop of its thread.
    QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
}

int QtBackend::callLater(int milliseconds, std::function<void()> task) {
    const int number = d->nextTimer++;
    auto* timer = new QTimer(d->app.get());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [this, number, task = std::move(task)] {
        const auto found = d->timers.find(number);
        if (found == d->timers.end()) {
            return;
        }
        found->second->deleteLater();
        d->timers.erase(found);
        task();
    });
    d->timers[number] = timer;
    timer->start(std::max(milliseconds, 0));
    return number;
}

void QtBackend::cancelLater(int number) {
    const auto found = d->timers.find(number);
    if (found != d->timers.end()) {
        found->second->stop();
        found->second->deleteLater();
        d->timers.erase(found);
    }
}

BoxAnswer QtBackend::showMessageBox(const MessageBoxRequest& request) {
    std::unique_ptr<QMessageBox> box = buildMessageBox(request);
    // On Wayland a new window comes to the front only when it asks, with the token the
    // tray host gave for the press (see SniItem); asked once the box is on screen.
    if (onWayland()) {
        QTimer::singleShot(0, box.get(), [shown = box.get()] { shown->activateWindow(); });
    }
    box->exec();
    return messageBoxResult(*box);
}

MenuItem* QtBackend::popupMenu(PopupMenu& menu, ScreenPoint at) {
    std::unique_ptr<QMenu> shown = buildMenu(menu.items());
    shown->setObjectName(QString::fromStdString(menu.name()));
    // The press that closes the menu from outside ends there: passed on to the icon
    // it would open the menu again.
    shown->setAttribute(Qt::WA_NoMouseReplay);
    // Opened from our window, the menu belongs to it: a compositor that places windows
    // itself (Wayland) then puts it beside the button, as asked.
    if (QWidget* owner = d->icon->menuOwner()) {
        shown->setParent(owner, shown->windowFlags());
    }
    // A menu never opened before (the other one was drawn by the tray host) opens at
    // the pointer, which has just chosen in the host's menu beside the icon.
    const QPoint point = at.x < 0 && at.y < 0 ? QCursor::pos() : QPoint(at.x, at.y);
    const QRect anchor = d->icon->popupAnchor(point);
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    // Within the area panels leave free: a menu from a point inside a panel then ends
    // at the panel's edge instead of over the icon.
    const QPoint pos =
        screen ? menuPositionBeside(anchor, shown->sizeHint(), screen->availableGeometry())
               : anchor.topLeft();
    const QPointer<QMenu> outer = d->openMenu;
    d->openMenu = shown.get();
    QAction* chosen = shown->exec(pos);
    d->openMenu = outer;
    return menuItemOf(chosen);
}

void QtBackend::closePopupMenu() {
    closeOpenPopups();
}

void QtBackend::cancelModal() {
    closePopupMenu();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible()) {
            continue;
        }
        // The box's own Escape answer, so the command sees what Escape would give.
        if (QAbstractButton* escape = box->escapeButton()) {
            escape->click();
        } else {
            box->reject();
        }
    }
}

void QtBackend::deliverPress(TrayPress press) {
    if (!d->iconShown) {
        return;
    }
    // Delivered from the loop, after the press handler has returned: the handler opens a
    // modal menu, which must not run inside the tray's mouse event.
    QTimer::singleShot(0, d->app.get(), [this, press] {
        // A press on the icon while its menu is open only closes the menu, as a click
        // anywhere else would; it must not open another one or choose.
        if (d->openMenu) {
            closeOpenPopups();
            return;
        }
        trayPressed(press);
    });
}

void QtBackend::chooseFromHost(MenuItem& item) {
    // Run as the program's menus run theirs, one at a time and never inside another
    // command's menu or box (the program refreshes its menus and checks the item again).
    Application* app = application();
    if (!app || app->handling() || d->openMenu || !d->iconShown) {
        return;
    }
    hostMenuChosen(item);
}

void QtBackend::showTrayIcon(const TrayIcon& icon) {
    d->iconShown = true;
    d->icon->add(icon);
}

void QtBackend::updateTrayIcon(const TrayIcon& icon) {
    d->icon->setIcon(icon);
}

void QtBackend::hideTrayIcon() {
    d->iconShown = false;
    d->icon->remove();
}

void QtBackend::setTrayMenus(PopupMenu& left, PopupMenu& right, MenuItem& toRight,
                             MenuItem& toLeft) {
    d->icon->setMenus(left, right, toRight, toLeft);
}

void QtBackend::handlersDone() {
    d->icon->handlersDone();
}

void QtBackend::watchRequests(int channel) {
    if (channel < 0) {
        return;
    }
    d->requests = std::make_unique<RequestReader>(
        channel, [this] { return requestHandler(); }, [this] { showYourself(); });
}

void QtBackend::showYourself() {
    d->icon->showYourself();
}

std::size_t QtBackend::requestCallers() const {
    return d->requests ? d->requests->callers() : 0;
}

void QtBackend::setTrayProbe(std::function<bool()> probe) {
    d->icon->setTrayProbe(std::move(probe));
}

void QtBackend::setTrayTooltip(const std::string& text) {
    d->icon->setTooltip(QString::fromStdString(text));
}

NotificationClient& QtBackend::notices() {
    if (!d->notices) {
        // Without a session bus no connection is tried: D-Bus would start a bus of its
        // own. A connection by an unused name stays unconnected, and says so once.
        const QDBusConnection bus = SniItem::sessionBusExists()
                                        ? QDBusConnection::sessionBus()
                                        : QDBusConnection(QStringLiteral("plaudex-no-bus"));
        d->notices = std::make_unique<NotificationClient>(
            bus, [this](int id) { noticeCountChosen(id); }, [this](int id) { noticeClicked(id); },
            [this](int id) { noticeNotShown(id); });
        if (!d->noticesRecord.empty()) {
            d->notices->keepRecordIn(d->noticesRecord);
        }
    }
    return *d->notices;
}

void QtBackend::showNotice(const Notice& notice) {
    notices().show(notice);
}

void QtBackend::keepNoticesRecordIn(const std::string& path) {
    d->noticesRecord = path;
    if (d->notices) {
        d->notices->keepRecordIn(path);
    } else if (QFile::exists(QString::fromStdString(path))) {
        // Left by a run that did not end cleanly: its notices go now, not with this
        // run's first.
        notices();
    }
}

void QtBackend::watchWallClock(std::function<void()> changed) {
    d->wallClock.reset();
    if (changed) {
        d->wallClock = std::make_unique<WallClockWatch>(std::move(changed));
    }
}

void QtBackend::withdrawNotice(int id) {
    if (d->notices) {
        d->notices->withdraw(id);
    }
}

NotificationClient* QtBackend::notificationClient() const {
    return d->notices.get();
}

TrayWindow* QtBackend::trayWindow() const {
    return d->icon->window();
}

ScreenPoint QtBackend::cursorPos() {
    const QPoint pos = QCursor::pos();
    return {pos.x(), pos.y()};
}

void QtBackend::takeForeground() {
    // An X11 window can take the focus only while it is mapped, so for the hidden dialog
    // there is nothing to do: the popup menu grabs pointer and keyboard by itself, and a
    // click elsewhere closes it. A dialog on screen comes to the front, as it would.
    if (d->dialog) {
        d->dialog->raise();
    }
}

void QtBackend::setDialogLayout(const DialogLayout& layout) {
    d->dialog.reset();
    d->layout.reset();
    if (!layout.controls.empty()) {
        d->layout = layout;
    }
}

RegistrationDialog* QtBackend::dialog() {
    if (!d->dialog && d->layout) {
        d->dialog = std::make_unique<RegistrationDialog>(
            *d->layout,
            RegistrationDialog::Hooks{[this](DialogButton button) { dialogButtonPressed(button); },
                                      [this] {
                                          // While the program ends, Qt may close every window on
                                          // its way out; the program has already said yes by then.
                                          Application* app = application();
                                          if (!app || app->terminated()) {
                                              return true;
                                          }
                                          // The program's one window: closing it ends the program,
                                          // taken like any close request, after a handler that may
                                          // be running, and not inside the window system's event.
                                          QTimer::singleShot(0, d->app.get(), [this] {
                                              if (Application* now = application()) {
                                                  now->requestClose(Application::CloseSource::User);
                                              }
                                          });
                                          return false;
                                      }});
    }
    return d->dialog.get();
}

void QtBackend::showDialog(const RegistrationFields& fields, const std::string& focus) {
    if (RegistrationDialog* shown = dialog()) {
        shown->show(fields, focus);
    }
}

RegistrationFields QtBackend::readDialog() {
    RegistrationDialog* shown = dialog();
    return shown ? shown->read() : RegistrationFields{};
}

void QtBackend::hideDialog() {
    if (d->dialog) {
        d->dialog->hide();
    }
}

void QtBackend::openDocument(const std::string& path) {
    // The desktop's default program for the file's type; the result is not the
    // program's business, as with the shell call it stands for.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

QSystemTrayIcon* QtBackend::trayIcon() const {
    return d->icon->trayIcon();
}
