#include "backends/qt/icon_place.h"

#include <cstdio>
#include <optional>
#include <string>
#include <xcb/xcb.h>

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QSystemTrayIcon>
#include <QTimer>

#include "backends/qt/app_icon.h"
#include "backends/qt/dbus_menu.h"
#include "backends/qt/icon_theme_folder.h"
#include "backends/qt/on_wayland.h"
#include "backends/qt/sni_item.h"
#include "backends/qt/tray_window.h"
#include "backends/qt/xembed_tray_watch.h"
#include "widgets/menus.h"

struct IconPlace::Impl {
    explicit Impl(Hooks given) : hooks(std::move(given)) {}

    Hooks hooks;
    TrayIcon icon;
    // The mark with its face, as every place of the icon shows it.
    QIcon picture() const { return appIcon(QString::fromStdString(icon.image), icon.face); }
    // The faces by name, for hosts that draw an icon by its name at their size.
    IconThemeFolder themeFolder{QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"))};
    // The face of `picture` in the theme folder, and its name there; none for the bare
    // mark (hosts draw it from the pixmaps, as ever) or when it cannot be written.
    QString themeName(const QIcon& picture) {
        QString name;
        switch (icon.face.kind) {
            case IconFace::Kind::Mark:
                return {};
            case IconFace::Kind::OpenCount:
                name = QStringLiteral("plaudex-open-%1").arg(icon.face.openCount);
                break;
            case IconFace::Kind::Progress:
                name = icon.face.goalReached
                           ? QStringLiteral("plaudex-progress-goal")
                           : QStringLiteral("plaudex-progress-%1").arg(icon.face.progressPerMille);
                break;
        }
        return themeFolder.publish(name, picture) ? name : QString();
    }
    std::unique_ptr<QSystemTrayIcon> tray;
    // The icon's tooltip as the program last set it; none until then.
    std::optional<QString> tooltip;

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

    // The tray reports presses (Trigger on the left press, Context on the right one),
    // which is when the program opens its menus; a double click is no press of its own.
    void trayActivated(QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
            case QSystemTrayIcon::Trigger:
                hooks.press(TrayPress::Left);
                break;
            case QSystemTrayIcon::Context:
                hooks.press(TrayPress::Right);
                break;
            case QSystemTrayIcon::MiddleClick:
                hooks.press(TrayPress::Middle);
                break;
            case QSystemTrayIcon::DoubleClick:
            case QSystemTrayIcon::Unknown:
                break;
        }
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
        QTimer::singleShot(0, qApp, [this] {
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

    // The icon on a StatusNotifierItem host, and where the host said it was pressed.
    std::unique_ptr<SniItem> sni;
    std::unique_ptr<DBusMenu> hostMenu;
    // The icon's menus, for a host that draws them (see DBusMenu).
    PopupMenu* leftMenu = nullptr;
    PopupMenu* rightMenu = nullptr;
    MenuItem* toRight = nullptr;
    MenuItem* toLeft = nullptr;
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
        const QString title = QString::fromStdString(icon.title);
        // On Wayland a program cannot put a menu of its own beside the icon: the host
        // draws ours, the count menu with the management menu inside, on every press.
        // On X11 our menus open at the host's point, as in any tray, and hosts that draw
        // the item's menu on a right press (XFCE, LXQt) draw the management menu.
        sni.reset();
        hostMenu.reset();
        const auto choose = [this](MenuItem& item) { hooks.choose(item); };
        if (leftMenu && onWayland()) {
            hostMenu = std::make_unique<DBusMenu>(
                *leftMenu, choose, [this] { hooks.refresh(*leftMenu); }, toRight, rightMenu,
                toLeft);
        } else if (rightMenu) {
            hostMenu = std::make_unique<DBusMenu>(*rightMenu, choose,
                                                  [this] { hooks.refresh(*rightMenu); });
        }
        sni = std::make_unique<SniItem>(
            title, picture(),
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
                hooks.press(how == SniItem::Press::Left    ? TrayPress::Left
                            : how == SniItem::Press::Right ? TrayPress::Right
                                                           : TrayPress::Middle);
            },
            hostMenu.get(), onWayland());
        sni->setIconThemePath(themeFolder.path());
        if (icon.face.kind != IconFace::Kind::Mark) {
            const QIcon faced = picture();
            sni->setIcon(faced, themeName(faced));
        }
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
        QObject::connect(hostRelay.get(), &QAction::triggered, qApp, [this] {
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
        QObject::connect(watcherWatch.get(), &QDBusServiceWatcher::serviceOwnerChanged, qApp,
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
        tray->setIcon(picture());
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
        window = std::make_unique<TrayWindow>(
            QString::fromStdString(icon.title), picture(),
            [this](TrayWindow::Menu menu) {
                if (hooks.menuOpen() || !window) {
                    return;
                }
                windowAnchor = window->buttonRect(menu);
                hooks.press(menu == TrayWindow::Menu::Left ? TrayPress::Left : TrayPress::Right);
            },
            [this] {
                // Beside an icon the window only goes; without one it is the program,
                // and closing it is Exit.
                if (tray || sni) {
                    window->hide();
                } else {
                    hooks.closeRequested();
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
        } else if ((tray || sni) && !hooks.menuOpen()) {
            hooks.press(TrayPress::Left);
        } else if (!tray && !sni) {
            showWindow();
        }
    }
};

IconPlace::IconPlace(Hooks hooks) : d(std::make_unique<Impl>(std::move(hooks))) {
    d->retry.setSingleShot(true);
    QObject::connect(&d->retry, &QTimer::timeout, qApp, [this] { d->placeIcon(); });
    d->xembedWatch = std::make_unique<XEmbedTrayWatch>([this] {
        if (d->iconWanted) {
            d->placeIcon();
        }
    });
    d->watchForWatcher();
}

IconPlace::~IconPlace() {
    d->window.reset();
    d->sni.reset();
    d->watcherWatch.reset();
    d->hostRelay.reset();
    d->hostMenu.reset();
    d->xembedWatch.reset();
    d->tray.reset();
}

void IconPlace::add(const TrayIcon& icon) {
    d->icon = icon;
    d->iconWanted = true;
    d->sni.reset();
    d->tray.reset();
    d->window.reset();
    d->placeIcon();
}

void IconPlace::setIcon(const TrayIcon& icon) {
    d->icon = icon;
    if (!d->iconWanted) {
        return;
    }
    // The same picture wherever the icon is; hosts hear of the new one and draw it.
    const QIcon picture = d->picture();
    if (d->sni) {
        d->sni->setIcon(picture, d->themeName(picture));
    }
    if (d->tray) {
        d->tray->setIcon(picture);
    }
    if (d->window) {
        d->window->setIcon(picture);
    }
}

void IconPlace::remove() {
    d->iconWanted = false;
    d->placeIcon();
}

void IconPlace::setMenus(PopupMenu& left, PopupMenu& right, MenuItem& toRight, MenuItem& toLeft) {
    d->leftMenu = &left;
    d->rightMenu = &right;
    d->toRight = &toRight;
    d->toLeft = &toLeft;
}

void IconPlace::setTooltip(const QString& text) {
    d->tooltip = text;
    d->applyTooltip();
}

void IconPlace::setTrayProbe(std::function<bool()> probe) {
    d->trayProbe = std::move(probe);
    d->placeIcon();
}

void IconPlace::handlersDone() {
    d->handlersDone();
}

void IconPlace::showYourself() {
    d->showYourself();
}

QRect IconPlace::popupAnchor(QPoint at) const {
    return d->popupAnchor(at);
}

QWidget* IconPlace::menuOwner() const {
    return d->window && d->windowAnchor ? d->window.get() : nullptr;
}

QSystemTrayIcon* IconPlace::trayIcon() const {
    return d->tray.get();
}

TrayWindow* IconPlace::window() const {
    return d->window.get();
}
