#include "backends/qt/qt_backend.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDialog>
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

#include "backends/qt/form_mirror.h"
#include "backends/qt/icon_place.h"
#include "backends/qt/menu_builder.h"
#include "backends/qt/menu_placement.h"
#include "backends/qt/message_box.h"
#include "backends/qt/notification_client.h"
#include "backends/qt/on_wayland.h"
#include "backends/qt/request_reader.h"
#include "backends/qt/signal_bridge.h"
#include "backends/qt/sni_item.h"
#include "backends/qt/wall_clock_watch.h"
#include "base/language.h"
#include "os/instance_guard.h"
#include "widgets/forms.h"
#include "widgets/menus.h"
#include "widgets/shell.h"

namespace {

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
    // The program's record of its icon: which form its presses go to, as what message.
    NOTIFYICONDATA trayRecord;
    // Where the icon lives, made with the application.
    std::unique_ptr<IconPlace> icon;
    // The requests of other processes of ours.
    std::unique_ptr<RequestReader> requests;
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

    d->signalBridge = std::make_unique<SignalBridge>([](int) { closeMainForm(); });

    d->icon = std::make_unique<IconPlace>(
        IconPlace::Hooks{[this](std::intptr_t mouse) { d->press(mouse); },
                         [this](TMenuItem& item) { d->chooseFromHost(item); },
                         [this] { return !d->openMenu.isNull(); }});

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

void QtBackend::addTrayIcon(const NOTIFYICONDATA& data) {
    d->trayRecord = data;
    d->icon->add(data);
}

void QtBackend::removeTrayIcon(const NOTIFYICONDATA& /*data*/) {
    d->icon->remove();
}

void QtBackend::setTrayMenus(TPopupMenu& left, TPopupMenu& right, TMenuItem& toRight,
                             TMenuItem& toLeft) {
    d->icon->setMenus(left, right, toRight, toLeft);
}

void QtBackend::handlersDone() {
    d->icon->handlersDone();
}

void QtBackend::watchRequests(int channel, RequestHandler handler) {
    if (channel < 0) {
        return;
    }
    d->requests = std::make_unique<RequestReader>(channel, std::move(handler),
                                                  [this] { d->icon->showYourself(); });
}

void QtBackend::callLater(int milliseconds, std::function<void()> task) {
    QTimer::singleShot(milliseconds, d->app.get(), std::move(task));
}

void QtBackend::setTrayProbe(std::function<bool()> probe) {
    d->icon->setTrayProbe(std::move(probe));
}

void QtBackend::setTrayTooltip(const std::string& text) {
    d->icon->setTooltip(QString::fromStdString(text));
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
    return d->icon->window();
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
    return d->icon->trayIcon();
}
