#include "platform/qt/qt_backend.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include <QAbstractButton>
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
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include "common/language.h"
#include "platform/forms.h"
#include "platform/instance_guard.h"
#include "platform/menus.h"
#include "platform/qt/app_icon.h"
#include "platform/qt/dbus_menu.h"
#include "platform/qt/form_mirror.h"
#include "platform/qt/menu_builder.h"
#include "platform/qt/menu_placement.h"
#include "platform/qt/message_box.h"
#include "platform/qt/signal_bridge.h"
#include "platform/qt/sni_item.h"
#include "platform/qt/tray_window.h"
#include "platform/shell.h"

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
        if (window && windowAnchor) {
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

    // --- where the icon lives ---------------------------------------------------

    // Whether a tray is there to take the icon; tests put their own answer here.
    std::function<bool()> trayProbe = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    // The icon is wanted from the program's add to its remove.
    bool iconWanted = false;
    std::unique_ptr<TrayWindow> window;
    // The button of the window whose menu is opening or open: its menus open there.
    std::optional<QRect> windowAnchor;
    // Trays come and go (a panel restarts, a tray starts after us): looked at again
    // every second. Qt tells of neither by itself once the icon is gone.
    QTimer hostWatch;
    std::unique_ptr<QSocketNotifier> showRequests;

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

    // Puts the icon where it can be seen now: on a StatusNotifierItem host when there
    // is one, else in the XEmbed tray, else in the program's own window. Says on
    // standard error where it went.
    void placeIcon() {
        if (!iconWanted) {
            hostWatch.stop();
            sni.reset();
            tray.reset();
            window.reset();
            return;
        }
        if (!hostWatch.isActive()) {
            hostWatch.start(1000);
        }
        // Qt's own tray icon is asked only while no watcher is there: it would settle on
        // the bus for good, and a second icon would show.
        if (SniItem::watcherPresent()) {
            if (!sni) {
                tray.reset();
                window.reset();
                windowAnchor.reset();
                publishSniItem();
            }
            return;
        }
        if (sni) {
            sni.reset();
        }
        const bool trayThere = trayProbe();
        if (trayThere && !tray) {
            window.reset();
            windowAnchor.reset();
            createTrayIcon();
            std::fputs("plaudex: the icon is in the system tray (XEmbed)\n", stderr);
        } else if (!trayThere && !window) {
            tray.reset();
            showWindow();
            std::fputs("plaudex: no system tray; showing a window instead\n", stderr);
        }
    }

    void publishSniItem() {
        const QString title =
            QString::fromStdString(Application ? Application->title() : std::string());
        // On Wayland a program cannot put a menu of its own beside the icon: the host
        // draws ours. On X11 our menus open at the host's point, as in any tray.
        hostMenu.reset();
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && leftMenu) {
            hostMenu = std::make_unique<DBusMenu>(*leftMenu, *rightMenu, *toRight, *toLeft);
        }
        sni = std::make_unique<SniItem>(
            title, appIcon(QString::fromStdString(trayRecord.hIcon)),
            [this](SniItem::Press how, QPoint at) {
                sniAnchor = QRect(at, QSize(1, 1));
                press(how == SniItem::Press::Left    ? WM_LBUTTONDOWN
                      : how == SniItem::Press::Right ? WM_RBUTTONDOWN
                                                     : WM_MBUTTONDOWN);
            },
            hostMenu.get());
        if (sni->publish()) {
            std::fputs("plaudex: the icon is on the StatusNotifierItem host\n", stderr);
        }
    }

    // A watcher that starts or restarts (a panel comes up after us) gets the icon at
    // once; the second-by-second look would find it too, a moment later.
    void watchForWatcher() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            return;
        }
        watcherWatch =
            std::make_unique<QDBusServiceWatcher>(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                                  bus, QDBusServiceWatcher::WatchForOwnerChange);
        QObject::connect(watcherWatch.get(), &QDBusServiceWatcher::serviceOwnerChanged, app.get(),
                         [this](const QString&, const QString&, const QString& owner) {
                             // A new watcher knows nothing of the item the old one had.
                             sni.reset();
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
        tray->show();
    }

    void showWindow() {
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
            [] {
                // Without a tray the window is the program: closing it is Exit.
                if (Application) {
                    Application->RequestClose(TApplication::CloseSource::User);
                }
            });
        window->show();
    }

    // A later copy asked us to show ourselves: the count menu beside the icon, or the
    // window brought up.
    void showYourself() {
        if (window) {
            window->show();
            window->raise();
            window->activateWindow();
        } else if ((tray || sni) && !openMenu) {
            sniAnchor.reset();
            press(WM_LBUTTONDOWN);
        }
    }
};

QtBackend::QtBackend(int& argc, char** argv) : d(std::make_unique<Impl>()) {
    d->app = std::make_unique<QApplication>(argc, argv);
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

    d->signalBridge = std::make_unique<SignalBridge>([](int) { closeMainForm(); });

    QObject::connect(&d->hostWatch, &QTimer::timeout, d->app.get(), [this] { d->placeIcon(); });
    d->watchForWatcher();

    QObject::connect(
        d->app.get(), &QGuiApplication::commitDataRequest, d->app.get(),
        [](QSessionManager& manager) {
            if (!Application || Application->terminated()) {
                return;
            }
            const bool mayInteract = manager.allowsInteraction();
            closeMainForm();
            // The shutdown failed (its error box has been shown): keep the session, so
            // the user can still save through Exit.
            if (mayInteract) {
                if (!Application->terminated()) {
                    manager.cancel();
                }
                manager.release();
            }
        },
        Qt::DirectConnection);
}

QtBackend::~QtBackend() {
    d->forms.clear();
    d->showRequests.reset();
    d->window.reset();
    d->sni.reset();
    d->watcherWatch.reset();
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
    const QRect anchor = d->popupAnchor(QPoint(at.x, at.y));
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    const QPoint pos = screen ? menuPositionBeside(anchor, shown->sizeHint(), screen->geometry())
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

void QtBackend::watchShowRequests(int channel) {
    if (channel < 0) {
        return;
    }
    d->showRequests = std::make_unique<QSocketNotifier>(channel, QSocketNotifier::Read);
    QObject::connect(d->showRequests.get(), &QSocketNotifier::activated, d->app.get(),
                     [this, channel] {
                         if (TakeShowRequest(channel)) {
                             d->showYourself();
                         }
                     });
}

void QtBackend::setTrayProbe(std::function<bool()> probe) {
    d->trayProbe = std::move(probe);
    d->placeIcon();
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
