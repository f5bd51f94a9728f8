#include "platform/qt/qt_backend.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include "platform/forms.h"
#include "platform/menus.h"
#include "platform/qt/app_icon.h"
#include "platform/qt/form_mirror.h"
#include "platform/qt/menu_builder.h"
#include "platform/qt/message_box.h"
#include "platform/qt/signal_bridge.h"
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

}  // namespace

struct QtBackend::Impl {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<SignalBridge> signalBridge;
    std::unique_ptr<QSystemTrayIcon> tray;
    NOTIFYICONDATA trayRecord;
    // Every created form, with its widgets once they have been built. They are built
    // when first needed (the form is shown or focused, or asked for): the program's
    // form stays hidden until a slot is edited, and its widgets and fonts would
    // otherwise cost a quarter more memory from start-up on.
    std::unordered_map<TForm*, std::unique_ptr<FormMirror>> forms;
    bool quitRequested = false;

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
        const std::intptr_t mouse = mouseMessageOf(reason);
        if (mouse == 0 || !(trayRecord.uFlags & NIF_MESSAGE) || !trayRecord.hWnd) {
            return;
        }
        TMessage message;
        message.Msg = trayRecord.uCallbackMessage;
        message.WParam = trayRecord.uID;
        message.LParam = mouse;
        TForm* window = trayRecord.hWnd;
        // Delivered from the loop, after the press handler has returned: the handler
        // opens a modal menu, which must not run inside the tray's mouse event.
        QTimer::singleShot(0, tray.get(), [window, message]() mutable {
            if (Application) {
                Application->invokeGuarded([&] { window->Dispatch(message); });
            }
        });
    }
};

QtBackend::QtBackend(int& argc, char** argv) : d(std::make_unique<Impl>()) {
    d->app = std::make_unique<QApplication>(argc, argv);
    // The form is hidden most of the time; closing it or a box never ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    d->signalBridge = std::make_unique<SignalBridge>([](int) { closeMainForm(); });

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

TModalResult QtBackend::showMessageBox(const MessageBoxRequest& request) {
    std::unique_ptr<QMessageBox> box = buildMessageBox(request);
    box->exec();
    return messageBoxResult(*box);
}

TMenuItem* QtBackend::popupMenu(TPopupMenu& menu, TPoint at) {
    std::unique_ptr<QMenu> shown = buildMenu(menu.items());
    shown->setObjectName(QString::fromStdString(menu.name()));
    return menuItemOf(shown->exec(QPoint(at.x, at.y)));
}

void QtBackend::closePopupMenu() {
    // Closing the outermost popup takes its open submenus with it.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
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
    if (!d->tray) {
        d->tray = std::make_unique<QSystemTrayIcon>();
        QObject::connect(
            d->tray.get(), &QSystemTrayIcon::activated, d->tray.get(),
            [this](QSystemTrayIcon::ActivationReason reason) { d->trayActivated(reason); });
    }
    if (data.uFlags & NIF_ICON) {
        d->tray->setIcon(appIcon(QString::fromStdString(data.hIcon)));
    }
    // The record's tip, if it ever holds one; ours is empty, so the icon has none.
    if (data.uFlags & NIF_TIP) {
        const std::string tip(data.szTip, strnlen(data.szTip, sizeof data.szTip));
        if (!tip.empty()) {
            d->tray->setToolTip(QString::fromStdString(tip));
        }
    }
    d->tray->show();
}

void QtBackend::removeTrayIcon(const NOTIFYICONDATA& /*data*/) {
    if (d->tray) {
        d->tray->hide();
        d->tray.reset();
    }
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
