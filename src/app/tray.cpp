#include "app/form.h"
#include "platform/application.h"
#include "platform/backend.h"

void TForm1::Dispatch(TMessage& message) {
    if (message.Msg == WM_TRAYICON) {
        WMTrayIcon(message);
    }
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
    m_trayPressActive = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_trayPressActive};
    if (message.LParam == WM_LBUTTONDOWN) {
        PrepareMenuPopup();
        const TPoint at = GetCursorPos();
        PopupMenu1.Popup(at.x, at.y);
    }
    if (message.LParam == WM_RBUTTONDOWN) {
        PrepareMenuPopup();
        const TPoint at = GetCursorPos();
        PopupMenu2.Popup(at.x, at.y);
    }
}

void TForm1::PrepareMenuPopup() {
    SetForegroundWindow(*this);
    Application->ProcessMessages();
}

void TForm1::RightPopUpMenuOpenExecute(TObject*) {
    const TPoint at = PopupMenu1.popupPoint();
    PopupMenu2.Popup(at.x, at.y);
    PrepareMenuPopup();
}

void TForm1::LeftPopUpMenuOpenExecute(TObject*) {
    const TPoint at = PopupMenu2.popupPoint();
    PopupMenu1.Popup(at.x, at.y);
    PrepareMenuPopup();
}
