#include "backends/win32/message_box.h"

#include <string>

#include "backends/win32/win32_handles.h"

namespace {

// The style of MessageBoxW for the program's buttons, in the program's order; the
// first is the default.
UINT buttonStyle(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::YesNoCancel:
            return MB_YESNOCANCEL;
        case BoxButtons::YesNo:
            return MB_YESNO;
        case BoxButtons::Ok:
            break;
    }
    return MB_OK;
}

// MessageBoxW breaks lines at CR LF; a lone LF or CR would show as a glyph on
// some systems.
std::string boxText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

BoxAnswer showWin32MessageBox(HWND owner, const MessageBoxRequest& request) {
    const BoxButtons buttons =
        request.kind == MessageBoxRequest::Kind::Question ? request.buttons : BoxButtons::Ok;
    UINT style = buttonStyle(buttons) | MB_SETFOREGROUND;
    if (request.kind == MessageBoxRequest::Kind::Error) {
        style |= MB_ICONERROR;
    }
    // Without an owner the box disables the program's other windows itself, so the
    // form cannot be used behind it.
    if (!owner) {
        style |= MB_TASKMODAL;
    }
    const std::wstring text = toWide(boxText(request.text));
    const std::wstring caption = toWide(request.caption);
    switch (MessageBoxW(owner, text.c_str(), caption.c_str(), style)) {
        case IDYES:
            return BoxAnswer::Yes;
        case IDNO:
            return BoxAnswer::No;
        case IDOK:
            return BoxAnswer::Ok;
        case 0:
            win32::throwLastError("MessageBoxW");
        default:
            return BoxAnswer::Cancel;
    }
}
