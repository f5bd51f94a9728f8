#include "app/form.h"
#include "platform/application.h"
#include "platform/backend.h"

void TForm1::Dispatch(TMessage& message) {
    if (message.Msg == WM_TRAYICON) {
        WMTrayIcon(message);
    } else if (message.Msg == WM_TRAYMENUCHOICE) {
        WMTrayMenuChoice(message);
    }
}

namespace {

// Whether `item` can be chosen now in `menu` as the program shows it: it and every
// submenu above it visible and enabled.
bool choosableIn(const TMenuItem& item, const TPopupMenu& menu) {
    for (const TMenuItem* at = &item; at; at = at->parent()) {
        if (at == &menu.items()) {
            return true;
        }
        if (!at->visible() || !at->enabled() || at->isSeparator()) {
            return false;
        }
    }
    return false;
}

}  // namespace

void TForm1::WMTrayMenuChoice(TMessage& message) {
    message.Result = 0;
    // A host may send a choice at any moment, twice, or for an item its copy of the
    // menu shows while ours no longer does: it runs under the guard of a press, and
    // only for an item the menus refreshed now still offer.
    if (m_trayPressActive || !message.LParam) {
        return;
    }
    const PressInProgress press(m_trayPressActive);
    auto* item = reinterpret_cast<TMenuItem*>(message.LParam);
    // As at a popup: a change made to the file outside is taken first.
    onCountMenuPopup(this);
    if (!item->items().empty() ||
        !(choosableIn(*item, countMenu) || choosableIn(*item, manageMenu))) {
        return;
    }
    item->Click();
}

void TForm1::WMTrayIcon(TMessage& message) {
    message.Result = 0;
    // A press that comes while an earlier one is still being handled (its menu is
    // open, its command shows a box, or the messages before its popup are processed)
    // only closes that menu: it neither chooses an item nor opens a second menu.
    if (m_trayPressActive) {
        if (message.LParam == WM_LBUTTONDOWN || message.LParam == WM_RBUTTONDOWN) {
            Application->backend().closePopupMenu();
        }
        return;
    }
    const PressInProgress press(m_trayPressActive);
    if (message.LParam == WM_LBUTTONDOWN) {
        PrepareMenuPopup();
        const TPoint at = GetCursorPos();
        countMenu.Popup(at.x, at.y);
    }
    if (message.LParam == WM_RBUTTONDOWN) {
        PrepareMenuPopup();
        const TPoint at = GetCursorPos();
        manageMenu.Popup(at.x, at.y);
    }
}

void TForm1::PrepareMenuPopup() {
    SetForegroundWindow(*this);
    Application->ProcessMessages();
}

void TForm1::onOpenManageMenuChosen(TObject*) {
    const TPoint at = countMenu.popupPoint();
    manageMenu.Popup(at.x, at.y);
    PrepareMenuPopup();
}

void TForm1::onOpenCountMenuChosen(TObject*) {
    const TPoint at = manageMenu.popupPoint();
    countMenu.Popup(at.x, at.y);
    PrepareMenuPopup();
}
