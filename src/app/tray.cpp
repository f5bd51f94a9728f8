#include "app/form.h"
#include "platform/application.h"

void TForm1::Dispatch(TMessage& message) {
    if (message.Msg == WM_TRAYICON) {
        WMTrayIcon(message);
    }
}

void TForm1::WMTrayIcon(TMessage& message) {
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
    message.Result = 0;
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
