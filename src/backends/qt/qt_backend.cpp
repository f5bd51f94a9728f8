#include "backends/qt/qt_backend.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDesktopServices>
#include <QDialog>
#include <QLibraryInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include "backends/qt/app_icon.h"
#include "backends/qt/dbus_menu.h"
#include "backends/qt/form_mirror.h"
#include "backends/qt/menu_builder.h"
#include "backends/qt/menu_placement.h"
#include "backends/qt/message_box.h"
#include "backends/qt/notification_client.h"
#include "backends/qt/request_reader.h"
#include "backends/qt/signal_bridge.h"
#include "backends/qt/sni_item.h"
#include "backends/qt/tray_window.h"
#include "backends/qt/wall_clock_watch.h"
#include "backends/qt/xembed_tray_watch.h"
#include "base/language.h"
#include "os/instance_guard.h"
#include "widgets/forms.h"
#include "widgets/menus.h"
#include "widgets/shell.h"

namespace {

// The mouse message the program expects for each way the icon can be activated. The
// tray reports presses (Trigger on the left press, Context on the right one), which is
// when the program opens its menus.
std::intptr_t mouseMessageOf(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            return WM_LBUTTONDOWN;
        case QSystemTrayIcon::Context:
            return WM_RBUTTONDOWN;
        case QSystemTrayIcon::DoubleClick:
            return WM_LBUTTONDBLCLK;
        case QSystemTrayIcon::MiddleClick:
            return WM_MBUTTONDOWN;
        case QSystemTrayIcon::Unknown:
            break;
    }
    return 0;
}

// The close request of a signal or of the session's end: the same as Exit, taken
// after whatever handler is running.
void closeMainForm() {
    if (Application) {
        Application->RequestClose(TApplication::CloseSource::System);
    }
}

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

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
    std::unique_ptr<QSystemTrayIcon> tray;
    NOTIFYICONDATA trayRecord;
    // The icon's tooltip as the program last set it; none until then.
    std::optional<QString> tooltip;
    std::unique_ptr<NotificationClient> notices;
    std::unique_ptr<WallClockWatch> wallClock;
    // Every created form, with its widgets once they have been built. They are built
    // when first needed (the form is shown or focused, or asked for): the program's
    // form stays hidden until a slot is edited, and its widgets and fonts would
    // otherwise cost a quarter more memory from start-up on.
    std::unordered_map<TForm*, std::unique_ptr<FormMirror>> forms;
    bool quitRequested = false;
    // The popup menu on screen, if any: one at a time.
    QPointer<QMenu> openMenu;

    // What a menu opens beside: the icon where the tray tells where it is, else the
    // point the model asked for (the pointer, or where the other menu opened).
    QRect popupAnchor(QPoint at) const {
        if (window && windowAnchor && window->isVisible()) {
            return *windowAnchor;
        }
        if (tray && tray->isVisible()) {
            const QRect icon = tray->geometry();
            if (icon.isValid() && !icon.isEmpty()) {
                return icon;
            }
        }
        // The host's point of the press: the icon's place as far as the host tells.
        if (sni && sniAnchor) {
            return *sniAnchor;
        }
        return QRect(at, QSize(1, 1));
    }

    // The registered form that holds `control`, or nullptr.
    TForm* formOf(const TControl& control) const {
        const TControl* root = &control;
        while (root->parent()) {
            root = root->parent();
        }
        auto* form = const_cast<TForm*>(dynamic_cast<const TForm*>(root));
        return forms.count(form) ? form : nullptr;
    }

    // The widgets of the form holding `control`, if built.
    FormMirror* builtMirrorOf(const TControl& control) const {
        TForm* form = formOf(control);
        return form ? forms.at(form).get() : nullptr;
    }

    // The widgets of the form holding `control`, built now if need be.
    FormMirror* mirrorOf(const TControl& control) {
        TForm* form = formOf(control);
        if (!form) {
            return nullptr;
        }
        std::unique_ptr<FormMirror>& mirror = forms[form];
        if (!mirror) {
            mirror = std::make_unique<FormMirror>(*form);
        }
        return mirror.get();
    }

    void trayActivated(QSystemTrayIcon::ActivationReason reason) {
        if (const std::intptr_t mouse = mouseMessageOf(reason)) {
            press(mouse);
        }
    }

    // Hands a press on the icon (or on a button of the window standing in for it) to
    // the program, as the tray's callback message.
    void press(std::intptr_t mouse) {
        if (!(trayRecord.uFlags & NIF_MESSAGE) || !trayRecord.hWnd) {
            return;
        }
        TMessage message;
        message.Msg = trayRecord.uCallbackMessage;
        message.WParam = trayRecord.uID;
        message.LParam = mouse;
        TForm* target = trayRecord.hWnd;
        // Delivered from the loop, after the press handler has returned: the handler
        // opens a modal menu, which must not run inside the tray's mouse event.
        QTimer::singleShot(0, app.get(), [this, target, message]() mutable {
            // A press on the icon while its menu is open only closes the menu, as a
            // click anywhere else would; it must not open another one or choose.
            if (openMenu) {
                closeOpenPopups();
                return;
            }
            if (Application) {
                Application->invokeGuarded([&] { target->Dispatch(message); });
            }
        });
    }

    // A command chosen in a host's own menu, from the loop: run as the program's menus
    // run theirs, one at a time and never inside another command's menu or box (the
    // program refreshes its menus and checks the item again).
    void chooseFromHost(TMenuItem& item) {
        if (!Application || Application->handling() || openMenu ||
            !(trayRecord.uFlags & NIF_MESSAGE) || !trayRecord.hWnd) {
            return;
        }
        TMessage message;
        message.Msg = WM_TRAYMENUCHOICE;
        message.LParam = reinterpret_cast<std::intptr_t>(&item);
        TForm* target = trayRecord.hWnd;
        Application->invokeGuarded([&] { target->Dispatch(message); });
    }

    // Every handler has returned: a host's copy of the menu is brought up to date once
    // the loop is idle, so a command, the form's OK or an option shows there at once.
    bool hostMenuSyncQueued = false;
    void handlersDone() {
        // The sync's own refresh is a handler too: it asks for nothing more.
        if (!hostMenu || hostMenuSyncQueued || hostMenu->syncing()) {
            return;
        }
        hostMenuSyncQueued = true;
        QTimer::singleShot(0, app.get(), [this] {
            hostMenuSyncQueued = false;
            if (hostMenu) {
                hostMenu->sync();
            }
        });
    }

    // Puts the tooltip on wherever the icon is now: the host's item (title and lines
    // apart), the XEmbed icon and the window that stands in for it.
    void applyTooltip() {
        if (!tooltip) {
            return;
        }
        if (sni) {
            const qsizetype end = tooltip->indexOf(QLatin1Char('\n'));
            sni->setToolTip(tooltip->left(end), end < 0 ? QString() : tooltip->mid(end + 1));
        }
        if (tray) {
            tray->setToolTip(*tooltip);
        }
        if (window) {
            window->setToolTip(*tooltip);
        }
    }

    // --- where the icon lives ---------------------------------------------------

    // The XEmbed tray, followed by its X events; none off X11.
    std::unique_ptr<XEmbedTrayWatch> xembedWatch;
    // Whether a tray is there to take the icon; tests put their own answer here. Not
    // Qt's own answer: once a StatusNotifierWatcher was seen, Qt keeps saying yes.
    std::function<bool()> trayProbe = [this] { return xembedWatch && xembedWatch->present(); };
    // The icon is wanted from the program's add to its remove.
    bool iconWanted = false;
    std::unique_ptr<TrayWindow> window;
    // Whether the window stands in for a missing icon, or was only asked for.
    bool windowStandsIn = false;
    // The button of the window whose menu is opening or open: its menus open there.
    std::optional<QRect> windowAnchor;
    // Trays come and go (a panel restarts, a tray starts after us): their events move
    // the icon (see watchForWatcher, XEmbedTrayWatch). A timer runs only to try a
    // refused registration again, at growing intervals.
    QTimer retry;
    int retryInterval = 0;
    // The requests of other processes of ours.
    std::unique_ptr<RequestReader> requests;

    // The icon on a StatusNotifierItem host, and where the host said it was pressed.
    std::unique_ptr<SniItem> sni;
    std::unique_ptr<DBusMenu> hostMenu;
    // The icon's menus, for a host that draws them (see DBusMenu).
    TPopupMenu* leftMenu = nullptr;
    TPopupMenu* rightMenu = nullptr;
    TMenuItem* toRight = nullptr;
    TMenuItem* toLeft = nullptr;
    std::optional<QRect> sniAnchor;
    std::unique_ptr<QDBusServiceWatcher> watcherWatch;
    // Carries the watcher's signals of hosts that come and go into the loop (D-Bus
    // signals reach a slot; this one needs no code generator).
    std::unique_ptr<QAction> hostRelay;

    // Puts the icon where it can be seen now: on a StatusNotifierItem host when there
    // is one, else in the XEmbed tray, else in the program's own window. Says on
    // standard error where it went.
    void placeIcon() {
        if (!iconWanted) {
            retry.stop();
            sni.reset();
            hostMenu.reset();
            tray.reset();
            window.reset();
            return;
        }
        // Qt's own tray icon is made only while no watcher is there: it would settle on
        // the bus for good, and a second icon would show.
        if (SniItem::hostPresent()) {
            if (!sni && !retry.isActive()) {
                publishSniItem();
            }
            if (sni) {
                tray.reset();
                // The stand-in goes; a window a later copy asked for stays until closed.
                if (window && windowStandsIn) {
                    window.reset();
                }
                return;
            }
        } else if (sni) {
            sni.reset();
            hostMenu.reset();
            std::fputs("plaudex: the StatusNotifierItem host has gone\n", stderr);
        }
        const bool trayThere = trayProbe();
        if (trayThere && !tray) {
            window.reset();
            windowAnchor.reset();
            createTrayIcon();
            std::fputs("plaudex: the icon is in the system tray (XEmbed)\n", stderr);
        } else if (!trayThere && (tray || !window || !windowStandsIn)) {
            if (tray) {
                std::fputs("plaudex: the system tray has gone\n", stderr);
            }
            tray.reset();
            showWindow();
            std::fputs("plaudex: no system tray; showing a window instead\n", stderr);
        }
    }

    // A registration the bus refused is tried again after 1, 2, 4 … 60 s; meanwhile
    // the icon stays where it can be seen.
    void retryLater() {
        retryInterval = retryInterval ? std::min(retryInterval * 2, 60000) : 1000;
        retry.start(retryInterval);
    }

    void publishSniItem() {
        const QString title =
            QString::fromStdString(Application ? Application->title() : std::string());
        // On Wayland a program cannot put a menu of its own beside the icon: the host
        // draws ours, the count menu with the management menu inside, on every press.
        // On X11 our menus open at the host's point, as in any tray, and hosts that draw
        // the item's menu on a right press (XFCE, LXQt) draw the management menu.
        sni.reset();
        hostMenu.reset();
        const auto choose = [this](TMenuItem& item) { chooseFromHost(item); };
        if (leftMenu && onWayland()) {
            hostMenu = std::make_unique<DBusMenu>(*leftMenu, choose, toRight, rightMenu, toLeft);
        } else if (rightMenu) {
            hostMenu = std::make_unique<DBusMenu>(*rightMenu, choose);
        }
        sni = std::make_unique<SniItem>(
            title, appIcon(QString::fromStdString(trayRecord.hIcon)),
            [this](SniItem::Press how, QPoint at) {
                if (onWayland()) {
                    // Nothing of ours can open beside the icon there (the host draws
                    // the menus); a press the host passes on (GNOME's double click)
                    // brings up our window instead of a menu in the screen's corner.
                    if (how != SniItem::Press::Middle) {
                        raiseWindow();
                    }
                    return;
                }
                sniAnchor = QRect(at, QSize(1, 1));
                press(how == SniItem::Press::Left    ? WM_LBUTTONDOWN
                      : how == SniItem::Press::Right ? WM_RBUTTONDOWN
                                                     : WM_MBUTTONDOWN);
            },
            hostMenu.get(), onWayland());
        applyTooltip();
        if (sni->publish()) {
            retryInterval = 0;
            std::fputs("plaudex: the icon is on the StatusNotifierItem host\n", stderr);
        } else {
            sni.reset();
            hostMenu.reset();
            retryLater();
        }
    }

    // A watcher that starts or restarts (a panel comes up after us) gets the icon at
    // once, and one that goes (with its host) gives it back to the tray or the window.
    void watchForWatcher() {
        if (!SniItem::sessionBusExists()) {
            return;
        }
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            return;
        }
        hostRelay = std::make_unique<QAction>();
        QObject::connect(hostRelay.get(), &QAction::triggered, app.get(), [this] {
            if (iconWanted) {
                placeIcon();
            }
        });
        const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
        for (const char* name :
             {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
            bus.connect(QString(), QStringLiteral("/StatusNotifierWatcher"), watcher,
                        QString::fromLatin1(name), hostRelay.get(), SLOT(trigger()));
        }
        watcherWatch =
            std::make_unique<QDBusServiceWatcher>(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                                  bus, QDBusServiceWatcher::WatchForOwnerChange);
        QObject::connect(watcherWatch.get(), &QDBusServiceWatcher::serviceOwnerChanged, app.get(),
                         [this](const QString&, const QString&, const QString& owner) {
                             // A new watcher knows nothing of the item the old one had.
                             sni.reset();
                             hostMenu.reset();
                             retry.stop();
                             retryInterval = 0;
                             if (!owner.isEmpty() || iconWanted) {
                                 placeIcon();
                             }
                         });
    }

    void createTrayIcon() {
        tray = std::make_unique<QSystemTrayIcon>();
        QObject::connect(
            tray.get(), &QSystemTrayIcon::activated, tray.get(),
            [this](QSystemTrayIcon::ActivationReason reason) { trayActivated(reason); });
        if (trayRecord.uFlags & NIF_ICON) {
            tray->setIcon(appIcon(QString::fromStdString(trayRecord.hIcon)));
        }
        // The record's tip, if it ever holds one; ours is empty, so the icon has none.
        if (trayRecord.uFlags & NIF_TIP) {
            const std::string tip(trayRecord.szTip,
                                  strnlen(trayRecord.szTip, sizeof trayRecord.szTip));
            if (!tip.empty()) {
                tray->setToolTip(QString::fromStdString(tip));
            }
        }
        applyTooltip();
        tray->show();
        // The dock request leaves now, so that the tray embeds the icon while the program
        // goes on starting: Qt would send it only once the loop first waits.
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 && x11->connection()) {
            xcb_flush(x11->connection());
        }
    }

    void showWindow() {
        if (!window) {
            makeWindow();
        }
        windowStandsIn = true;
        window->show();
    }

    // The window on a desktop whose icon is elsewhere, asked for by a later copy or a
    // host that cannot show our menus: a dialog, which tiling compositors float.
    void raiseWindow() {
        if (!window) {
            makeWindow();
            window->setWindowFlag(Qt::Dialog);
            windowStandsIn = false;
        }
        window->show();
        window->raise();
        window->activateWindow();
    }

    void makeWindow() {
        const QString title =
            QString::fromStdString(Application ? Application->title() : std::string());
        window = std::make_unique<TrayWindow>(
            title, appIcon(QString::fromStdString(trayRecord.hIcon)),
            [this](TrayWindow::Menu menu) {
                if (openMenu || !window) {
                    return;
                }
                windowAnchor = window->buttonRect(menu);
                press(menu == TrayWindow::Menu::Left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN);
            },
            [this] {
                // Beside an icon the window only goes; without one it is the program,
                // and closing it is Exit.
                if (tray || sni) {
                    window->hide();
                } else if (Application) {
                    Application->RequestClose(TApplication::CloseSource::User);
                }
            });
        applyTooltip();
    }

    // A later copy asked us to show ourselves: the count menu beside the icon, or the
    // window brought up.
    // On X11 the menu opens where the host last said the icon is (or the tray's icon);
    // on Wayland no menu of ours can open beside the icon, so the window comes up.
    void showYourself() {
        if (window && window->isVisible()) {
            raiseWindow();
        } else if (sni && onWayland()) {
            raiseWindow();
        } else if ((tray || sni) && !openMenu) {
            press(WM_LBUTTONDOWN);
        } else if (!tray && !sni) {
            showWindow();
        }
    }
};

QtBackend::QtBackend(int& argc, char** argv) : d(std::make_unique<Impl>()) {
    d->app = std::make_unique<QApplication>(argc, argv);
    // On disk the tray program is plaudex-tray, started by plaudex; to the desktop it is
    // plaudex, as it always was: Qt would take the Wayland app_id and the X window class
    // from the executable's name.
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

    // Every window of ours, the goal box and the form included, carries the mark.
    QApplication::setWindowIcon(appIcon());

    d->signalBridge = std::make_unique<SignalBridge>([](int) { closeMainForm(); });

    d->retry.setSingleShot(true);
    QObject::connect(&d->retry, &QTimer::timeout, d->app.get(), [this] { d->placeIcon(); });
    d->xembedWatch = std::make_unique<XEmbedTrayWatch>([this] {
        if (d->iconWanted) {
            d->placeIcon();
        }
    });
    d->watchForWatcher();

    QObject::connect(
        d->app.get(), &QGuiApplication::commitDataRequest, d->app.get(),
        [](QSessionManager& manager) {
            if (!Application || Application->terminated()) {
                return;
            }
            const bool mayInteract = manager.allowsInteraction();
            // Inside an open menu or box the close closes it and runs as soon as its
            // handler has returned, right after this answer: the save cannot be waited
            // for here, so the session is not refused for a save not yet tried.
            const bool deferred = Application->handling();
            closeMainForm();
            // The shutdown failed (its error box has been shown): keep the session, so
            // the user can still save through Exit.
            if (mayInteract) {
                if (!deferred && !Application->terminated()) {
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
    d->forms.clear();
    d->requests.reset();
    d->window.reset();
    d->sni.reset();
    d->watcherWatch.reset();
    d->hostRelay.reset();
    d->hostMenu.reset();
    d->xembedWatch.reset();
    d->tray.reset();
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

TModalResult QtBackend::showMessageBox(const MessageBoxRequest& request) {
    std::unique_ptr<QMessageBox> box = buildMessageBox(request);
    // On Wayland a new window comes to the front only when it asks, with the token the
    // tray host gave for the press (see SniItem); asked once the box is on screen.
    if (onWayland()) {
        QTimer::singleShot(0, box.get(), [shown = box.get()] { shown->activateWindow(); });
    }
    box->exec();
    return messageBoxResult(*box);
}

TMenuItem* QtBackend::popupMenu(TPopupMenu& menu, TPoint at) {
    std::unique_ptr<QMenu> shown = buildMenu(menu.items());
    shown->setObjectName(QString::fromStdString(menu.name()));
    // The press that closes the menu from outside ends there: passed on to the icon
    // it would open the menu again.
    shown->setAttribute(Qt::WA_NoMouseReplay);
    // Opened from our window, the menu belongs to it: a compositor that places windows
    // itself (Wayland) then puts it beside the button, as asked.
    if (d->window && d->windowAnchor) {
        shown->setParent(d->window.get(), shown->windowFlags());
    }
    // A menu never opened before (the other one was drawn by the tray host) opens at
    // the pointer, which has just chosen in the host's menu beside the icon.
    const QPoint point = at.x < 0 && at.y < 0 ? QCursor::pos() : QPoint(at.x, at.y);
    const QRect anchor = d->popupAnchor(point);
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

void QtBackend::addTrayIcon(const NOTIFYICONDATA& data) {
    d->trayRecord = data;
    d->iconWanted = true;
    d->sni.reset();
    d->tray.reset();
    d->window.reset();
    d->placeIcon();
}

void QtBackend::removeTrayIcon(const NOTIFYICONDATA& /*data*/) {
    d->iconWanted = false;
    d->placeIcon();
}

void QtBackend::setTrayMenus(TPopupMenu& left, TPopupMenu& right, TMenuItem& toRight,
                             TMenuItem& toLeft) {
    d->leftMenu = &left;
    d->rightMenu = &right;
    d->toRight = &toRight;
    d->toLeft = &toLeft;
}

void QtBackend::handlersDone() {
    d->handlersDone();
}

void QtBackend::watchRequests(int channel, RequestHandler handler) {
    if (channel < 0) {
        return;
    }
    d->requests =
        std::make_unique<RequestReader>(channel, std::move(handler), [this] { d->showYourself(); });
}

void QtBackend::callLater(int milliseconds, std::function<void()> task) {
    QTimer::singleShot(milliseconds, d->app.get(), std::move(task));
}

void QtBackend::setTrayProbe(std::function<bool()> probe) {
    d->trayProbe = std::move(probe);
    d->placeIcon();
}

void QtBackend::setTrayTooltip(const std::string& text) {
    d->tooltip = QString::fromStdString(text);
    d->applyTooltip();
}

void QtBackend::showNotice(const Notice& notice) {
    if (!d->notices) {
        // Without a session bus no connection is tried: D-Bus would start a bus of its
        // own. A connection by an unused name stays unconnected, and says so once.
        const QDBusConnection bus = SniItem::sessionBusExists()
                                        ? QDBusConnection::sessionBus()
                                        : QDBusConnection(QStringLiteral("plaudex-no-bus"));
        d->notices = std::make_unique<NotificationClient>(
            bus, [this](int id) { noticeCountChosen(id); }, [this](int id) { noticeClicked(id); });
    }
    d->notices->show(notice);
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
    return d->window.get();
}

TPoint QtBackend::cursorPos() {
    const QPoint pos = QCursor::pos();
    return {pos.x(), pos.y()};
}

void QtBackend::setForegroundWindow(TForm& form) {
    // An X11 window can take the focus only while it is mapped, so for the hidden form
    // there is nothing to do: the popup menu grabs pointer and keyboard by itself, and
    // a click elsewhere closes it. A form on screen comes to the front, as it would.
    FormMirror* mirror = d->builtMirrorOf(form);
    if (mirror && mirror->window()->isVisible()) {
        mirror->window()->raise();
        mirror->window()->activateWindow();
    }
}

void QtBackend::formCreated(TForm& form) {
    d->forms[&form] = nullptr;
}

void QtBackend::formDestroyed(TForm& form) {
    d->forms.erase(&form);
}

void QtBackend::controlChanged(TControl& control) {
    // A form whose widgets are not built yet takes its state from the model when
    // they are.
    if (FormMirror* mirror = d->builtMirrorOf(control)) {
        mirror->sync(control);
    }
}

void QtBackend::showForm(TForm& form) {
    if (FormMirror* mirror = d->mirrorOf(form)) {
        mirror->show();
    }
}

void QtBackend::hideForm(TForm& form) {
    if (FormMirror* mirror = d->builtMirrorOf(form)) {
        mirror->hide();
    }
}

void QtBackend::setFocus(TWinControl& control) {
    if (FormMirror* mirror = d->mirrorOf(control)) {
        mirror->focus(control);
    }
}

void QtBackend::openDocument(const std::string& path) {
    // The desktop's default program for the file's type; the result is not the
    // program's business, as with the shell call it stands for.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

QDialog* QtBackend::formWindow(const TForm& form) const {
    FormMirror* mirror = d->mirrorOf(form);
    return mirror ? mirror->window() : nullptr;
}

QWidget* QtBackend::widgetFor(const TControl& control) const {
    FormMirror* mirror = d->mirrorOf(control);
    return mirror ? mirror->widgetFor(control) : nullptr;
}

QSystemTrayIcon* QtBackend::trayIcon() const {
    return d->tray.get();
}
