#include "backends/win32/message_box.h"

// After the program's headers: windows.h defines macros that would rewrite their names.
#include <string>

#include "backends/win32/win32_handles.h"

namespace {

// The button set MessageBoxW has for the program's combinations, in its order.
struct ButtonSet {
    TMsgDlgButtons buttons;
    UINT style;
    TMsgDlgBtn order[3];
};

constexpr ButtonSet kButtonSets[] = {
    {mbYes | mbNo | mbCancel, MB_YESNOCANCEL, {mbYes, mbNo, mbCancel}},
    {mbYes | mbNo, MB_YESNO, {mbYes, mbNo, mbOK}},
    {mbOK | mbCancel, MB_OKCANCEL, {mbOK, mbCancel, mbYes}},
    {mbOK, MB_OK, {mbOK, mbCancel, mbYes}},
};

UINT iconStyle(const MessageBoxRequest& request) {
    if (request.kind == MessageBoxRequest::Kind::Error) {
        return MB_ICONERROR;
    }
    if (request.kind == MessageBoxRequest::Kind::Simple) {
        return 0;
    }
    switch (request.type) {
        case TMsgDlgType::mtWarning:
            return MB_ICONWARNING;
        case TMsgDlgType::mtError:
            return MB_ICONERROR;
        case TMsgDlgType::mtInformation:
            return MB_ICONINFORMATION;
        case TMsgDlgType::mtConfirmation:
            return MB_ICONQUESTION;
        case TMsgDlgType::mtCustom:
            break;
    }
    return 0;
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

TModalResult showWin32MessageBox(HWND owner, const MessageBoxRequest& request) {
    TMsgDlgButtons buttons = mbOK;
    TMsgDlgBtn defaultButton = mbOK;
    if (request.kind == MessageBoxRequest::Kind::Dialog) {
        buttons = request.buttons ? request.buttons : TMsgDlgButtons{mbOK};
        defaultButton = request.defaultButton;
    }
    const ButtonSet* set = &kButtonSets[3];
    for (const ButtonSet& candidate : kButtonSets) {
        if (candidate.buttons == buttons) {
            set = &candidate;
            break;
        }
    }
    UINT style = set->style | iconStyle(request) | MB_SETFOREGROUND;
    if (set->order[1] == defaultButton) {
        style |= MB_DEFBUTTON2;
    } else if (set->order[2] == defaultButton && set->style == MB_YESNOCANCEL) {
        style |= MB_DEFBUTTON3;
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
            return mrYes;
        case IDNO:
            return mrNo;
        case IDOK:
            return mrOk;
        case 0:
            win32::throwLastError("MessageBoxW");
        default:
            return mrCancel;
    }
}
