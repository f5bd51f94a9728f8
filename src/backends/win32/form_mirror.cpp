#include "backends/win32/form_mirror.h"

#include <algorithm>
#include <string>

#include "widgets/application.h"
#include "widgets/controls.h"
#include "widgets/forms.h"

// After the program's headers: windows.h defines macros that would rewrite their names.
#include "backends/win32/common_controls.h"
#include "backends/win32/win32_handles.h"

namespace {

constexpr wchar_t kFormClass[] = L"PlaudexForm";
// A fixed dialog with a title and no caption-bar buttons, as the layout was made.
// Not WS_CLIPCHILDREN: group boxes draw only their frame and caption, and the form
// paints the face inside them.
constexpr DWORD kFormStyle = WS_POPUP | WS_CAPTION;
constexpr DWORD kFormExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
// Control identifiers start above the dialog manager's own (IDOK, IDCANCEL …).
constexpr unsigned kFirstControlId = 100;

// An edit laid out with no area is the program's hidden field: it holds text but is
// never seen or focused, and has no window.
bool isHiddenField(const TControl& control) {
    return control.bounds().width == 0 || control.bounds().height == 0;
}

bool isLabel(const TControl& control) {
    auto* edit = dynamic_cast<const TEdit*>(&control);
    return edit && edit->labelFor();
}

bool isEditWindow(const TControl& control) {
    return (dynamic_cast<const TEdit*>(&control) && !isLabel(control)) ||
           dynamic_cast<const TMemo*>(&control);
}

// The edit under `parent` that stands in for the label of `field`, or nullptr.
const TEdit* labelOf(const TWinControl& parent, const TControl& field) {
    for (const auto& child : parent.controls()) {
        if (auto* edit = dynamic_cast<const TEdit*>(child.get());
            edit && edit->labelFor() == &field) {
            return edit;
        }
        if (auto* container = dynamic_cast<const TWinControl*>(child.get())) {
            if (const TEdit* found = labelOf(*container, field)) {
                return found;
            }
        }
    }
    return nullptr;
}

std::wstring windowText(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int n = GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(n, 0)));
    return text;
}

void setWindowText(HWND hwnd, const std::string& utf8) {
    const std::wstring want = toWide(utf8);
    if (windowText(hwnd) != want) {
        SetWindowTextW(hwnd, want.c_str());
    }
}

void setStyleBit(HWND hwnd, LONG_PTR bit, bool on) {
    const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    const LONG_PTR want = on ? (style | bit) : (style & ~bit);
    if (want != style) {
        SetWindowLongPtrW(hwnd, GWL_STYLE, want);
    }
}

// The memo's lines as a multi-line edit shows them.
std::string crlfLines(const std::string& lfText) {
    std::string out;
    for (char c : lfText) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// The form's font: the layout's face when the system has it, else the system's
// message font, at the layout's pixel height.
HFONT createFormFont(const TFont& font, int dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW logFont{};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        logFont = metrics.lfMessageFont;
    }
    if (!font.name.empty()) {
        const std::wstring face = toWide(font.name);
        HDC screen = GetDC(nullptr);
        LOGFONTW wanted{};
        wanted.lfCharSet = DEFAULT_CHARSET;
        face.copy(wanted.lfFaceName, LF_FACESIZE - 1);
        bool installed = false;
        EnumFontFamiliesExW(
            screen, &wanted,
            [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) -> int {
                *reinterpret_cast<bool*>(found) = true;
                return 0;
            },
            reinterpret_cast<LPARAM>(&installed), 0);
        ReleaseDC(nullptr, screen);
        if (installed) {
            std::fill(std::begin(logFont.lfFaceName), std::end(logFont.lfFaceName), L'\0');
            face.copy(logFont.lfFaceName, LF_FACESIZE - 1);
            logFont.lfCharSet = DEFAULT_CHARSET;
        }
    }
    logFont.lfHeight = -MulDiv(font.pixelHeight, dpi, 96);
    logFont.lfWidth = 0;
    HFONT created = CreateFontIndirectW(&logFont);
    if (!created) {
        win32::throwLastError("CreateFontIndirectW");
    }
    return created;
}

}  // namespace

// What stands on screen for one model control.
struct FormMirror::Native {
    TControl* control = nullptr;
    HWND hwnd = nullptr;
    // The arrows of an edit, or the edit of arrows.
    HWND upDown = nullptr;
    // For panels and bevels, drawn by the form itself: their place in the client area.
    RECT frame{};
    bool drawnByForm = false;
    // Where the layout puts the control and its arrows in the client area, in pixels at
    // 96 DPI: every change of DPI scales from these, never from scaled values.
    RECT place{};
    RECT upDownPlace{};
    // An edit's name for a screen reader: a static text just before it in z-order,
    // never shown, which is where Windows looks for an edit's label.
    HWND nameLabel = nullptr;
    // Whether the tip window holds a tip for this control.
    bool tipped = false;
};

// Registers the form's window class once per process.
class FormMirror::WindowClass {
public:
    static void ensure() {
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = reinterpret_cast<WNDPROC>(&FormMirror::windowProc);
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
            wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
            wc.hIcon = LoadIconW(wc.hInstance, L"MAINICON");
            wc.lpszClassName = kFormClass;
            if (!RegisterClassExW(&wc)) {
                win32::throwLastError("RegisterClassExW PlaudexForm");
            }
            return true;
        }();
        (void)registered;
    }
};

FormMirror::FormMirror(TForm& form) : m_form(form) {
    win32::commonControls();  // the arrows' class, before any control is made
    WindowClass::ensure();
    HDC screen = GetDC(nullptr);
    m_dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);

    RECT outer{0, 0, scaled(form.clientWidth()), scaled(form.clientHeight())};
    AdjustWindowRectExForDpi(&outer, kFormStyle, FALSE, kFormExStyle, static_cast<UINT>(m_dpi));
    // Both owned here until the form is complete, so a failure part way leaks nothing.
    win32::UniqueFont font(createFormFont(form.font(), m_dpi));
    m_font = font.get();
    const std::wstring caption = toWide(form.caption());
    m_window = CreateWindowExW(kFormExStyle, kFormClass, caption.c_str(), kFormStyle, CW_USEDEFAULT,
                               CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top,
                               nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!m_window) {
        win32::throwLastError("CreateWindowExW PlaudexForm");
    }
    win32::UniqueWindow window(m_window);
    // The screen's DPI at start may differ from the one of the monitor the window is on.
    const int windowDpi = static_cast<int>(GetDpiForWindow(m_window));

    m_syncing = true;
    createChildren(form, 0, 0);
    m_syncing = false;
    for (const auto& native : m_natives) {
        sync(*native->control);
    }
    window.release();
    font.release();
    if (windowDpi > 0 && windowDpi != m_dpi) {
        rescale(windowDpi, nullptr);
    }
}

FormMirror::~FormMirror() {
    DestroyWindow(m_window);
    DeleteObject(m_font);
}

int FormMirror::scaled(int pixels) const {
    return MulDiv(pixels, m_dpi, 96);
}

RECT FormMirror::scaled(const RECT& layout) const {
    return RECT{scaled(layout.left), scaled(layout.top), scaled(layout.right),
                scaled(layout.bottom)};
}

void FormMirror::rescale(int dpi, const RECT* suggested) {
    if (dpi <= 0) {
        return;
    }
    if (dpi != m_dpi) {
        win32::UniqueFont font(createFormFont(m_form.font(), dpi));
        m_dpi = dpi;
        win32::UniqueFont old(m_font);
        m_font = font.release();
        for (const auto& native : m_natives) {
            const RECT r = scaled(native->place);
            if (native->drawnByForm) {
                native->frame = r;
            }
            if (native->hwnd) {
                SetWindowPos(native->hwnd, nullptr, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
                SendMessageW(native->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), TRUE);
                if (dynamic_cast<TEdit*>(native->control) && !isLabel(*native->control)) {
                    SendMessageW(native->hwnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                                 MAKELPARAM(scaled(1), scaled(1)));
                }
            }
            if (native->upDown) {
                const RECT a = scaled(native->upDownPlace);
                SetWindowPos(native->upDown, nullptr, a.left, a.top, a.right - a.left,
                             a.bottom - a.top, SWP_NOZORDER | SWP_NOACTIVATE);
            }
        }
        // The controls hold the new font now; the old one may go.
    }
    RECT outer{0, 0, scaled(m_form.clientWidth()), scaled(m_form.clientHeight())};
    AdjustWindowRectExForDpi(&outer, kFormStyle, FALSE, kFormExStyle, static_cast<UINT>(m_dpi));
    // Where Windows suggests (the same point under the pointer on the new screen), at
    // the layout's size for the new DPI.
    RECT now{};
    GetWindowRect(m_window, &now);
    const POINT at = suggested ? POINT{suggested->left, suggested->top} : POINT{now.left, now.top};
    int width = outer.right - outer.left;
    int height = outer.bottom - outer.top;
    SetWindowPos(m_window, nullptr, at.x, at.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // A system that keeps the frame at its own scale (Wine does) leaves a client area of
    // another size: the frame it really has decides.
    RECT client{};
    GetClientRect(m_window, &client);
    const int wantWidth = scaled(m_form.clientWidth());
    const int wantHeight = scaled(m_form.clientHeight());
    if (client.right != wantWidth || client.bottom != wantHeight) {
        width += wantWidth - client.right;
        height += wantHeight - client.bottom;
        SetWindowPos(m_window, nullptr, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(m_window, nullptr, TRUE);
}

int FormMirror::dpi() const {
    return m_dpi;
}

FormMirror::Native* FormMirror::nativeOf(const TControl& control) const {
    auto it = m_byControl.find(&control);
    return it == m_byControl.end() ? nullptr : it->second;
}

HWND FormMirror::handleFor(const TControl& control) const {
    if (&control == &m_form) {
        return m_window;
    }
    Native* native = nativeOf(control);
    if (!native) {
        return nullptr;
    }
    if (dynamic_cast<const TUpDown*>(&control)) {
        return native->upDown;
    }
    return native->hwnd;
}

void FormMirror::createChildren(const TWinControl& parent, int originX, int originY) {
    std::vector<TControl*> children;
    for (const auto& child : parent.controls()) {
        children.push_back(child.get());
    }
    // Creation order is the dialog manager's tab order: the model's, depth first.
    std::stable_sort(children.begin(), children.end(), [](const TControl* a, const TControl* b) {
        return a->tabOrder() < b->tabOrder();
    });
    bool firstRadio = true;
    for (TControl* child : children) {
        const bool isRadio = dynamic_cast<TRadioButton*>(child) != nullptr;
        create(*child, originX, originY, !isRadio || firstRadio);
        if (isRadio) {
            firstRadio = false;
        }
    }
}

void FormMirror::create(TControl& control, int originX, int originY, bool firstOfGroup) {
    if (isHiddenField(control)) {
        // The model alone holds it: a hidden window would still reach a screen reader.
        return;
    }
    auto native = std::make_unique<Native>();
    native->control = &control;
    const TRect& b = control.bounds();
    native->place = RECT{originX + b.left, originY + b.top, originX + b.left + b.width,
                         originY + b.top + b.height};
    if (isLabel(control)) {
        // Static text drawn as the flat edit was: one pixel in, where the edit's margin
        // put its text.
        native->place.left += 1;
    }
    const RECT at = scaled(native->place);
    const int x = at.left;
    const int y = at.top;
    const int w = at.right - at.left;
    const int h = at.bottom - at.top;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const auto id = static_cast<unsigned>(kFirstControlId + m_natives.size());

    const wchar_t* windowClass = nullptr;
    DWORD style = WS_CHILD;
    DWORD exStyle = 0;
    std::wstring text;
    bool container = false;

    if (dynamic_cast<TBevel*>(&control) || dynamic_cast<TPanel*>(&control)) {
        // Drawn by the form: a sibling window would paint over the controls above it.
        native->drawnByForm = true;
        native->frame = RECT{x, y, x + w, y + h};
        container = dynamic_cast<TPanel*>(&control) != nullptr;
    } else if (auto* group = dynamic_cast<TGroupBox*>(&control)) {
        windowClass = L"BUTTON";
        style |= BS_GROUPBOX;
        text = toWide(group->caption());
        container = true;
    } else if (auto* label = dynamic_cast<TEdit*>(&control); label && label->labelFor()) {
        // Static text to a screen reader, as the label it is.
        windowClass = L"STATIC";
        style |= SS_LEFT | SS_NOPREFIX;
        text = toWide(label->text());
    } else if (auto* edit = dynamic_cast<TEdit*>(&control)) {
        windowClass = L"EDIT";
        style |= ES_AUTOHSCROLL;
        if (edit->readOnly()) {
            style |= ES_READONLY;
        }
        if (edit->bordered()) {
            exStyle |= WS_EX_CLIENTEDGE;
        }
        text = toWide(edit->text());
    } else if (dynamic_cast<TUpDown*>(&control)) {
        // Made with its edit, which comes first in the tab order.
        return;
    } else if (auto* radio = dynamic_cast<TRadioButton*>(&control)) {
        windowClass = L"BUTTON";
        // Not the automatic kind: the model keeps its group exclusive and may leave a
        // group with none checked.
        style |= BS_RADIOBUTTON;
        text = toWide(radio->caption());
    } else if (dynamic_cast<TMemo*>(&control)) {
        windowClass = L"EDIT";
        style |= ES_MULTILINE | ES_READONLY;
    } else if (auto* button = dynamic_cast<TButton*>(&control)) {
        windowClass = L"BUTTON";
        style |= button->isDefault() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        text = toWide(button->caption());
    }

    if (firstOfGroup) {
        style |= WS_GROUP;
    }
    Native* raw = native.get();
    m_natives.push_back(std::move(native));
    m_byControl[&control] = raw;

    if (windowClass) {
        if (isEditWindow(control)) {
            // Made first, so that it comes just before the edit in z-order; also when
            // empty, or the edit would take the label of a field before it. Its own
            // group, so that it never joins a group of radio buttons before it.
            raw->nameLabel = CreateWindowExW(0, L"STATIC", toWide(spokenNameOf(control)).c_str(),
                                             WS_CHILD | WS_GROUP | SS_NOPREFIX, x, y, w, h,
                                             m_window, nullptr, instance, nullptr);
            if (!raw->nameLabel) {
                win32::throwLastError("CreateWindowExW name of " + control.name());
            }
        }
        raw->hwnd =
            CreateWindowExW(exStyle, windowClass, text.c_str(), style, x, y, w, h, m_window,
                            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), instance, nullptr);
        if (!raw->hwnd) {
            win32::throwLastError("CreateWindowExW " + control.name());
        }
        SendMessageW(raw->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    }
    if (dynamic_cast<TEdit*>(&control) && !isLabel(control)) {
        // The fields were sized for text with a pixel to spare on each side; the
        // font's own margins would scroll "10000" out of a 40-pixel field.
        SendMessageW(raw->hwnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                     MAKELPARAM(scaled(1), scaled(1)));
    }

    if (auto* edit = dynamic_cast<TEdit*>(&control); edit && !edit->labelFor()) {
        if (!win32::commonControls().setWindowSubclass(
                raw->hwnd, reinterpret_cast<SUBCLASSPROC>(&FormMirror::editProc), 1,
                reinterpret_cast<DWORD_PTR>(this))) {
            win32::throwLastError("SetWindowSubclass " + control.name());
        }
        if (TUpDown* upDown = edit->upDown()) {
            const TRect& ub = upDown->bounds();
            const bool beside = upDown->parent() == edit->parent();
            const int ux = beside ? originX + ub.left : static_cast<int>(raw->place.right);
            const int uy = beside ? originY + ub.top : static_cast<int>(raw->place.top);
            raw->upDownPlace = RECT{ux, uy, ux + ub.width, uy + ub.height};
            const RECT arrows = scaled(raw->upDownPlace);
            raw->upDown = CreateWindowExW(
                0, UPDOWN_CLASSW, L"", WS_CHILD | UDS_ARROWKEYS | UDS_NOTHOUSANDS, arrows.left,
                arrows.top, arrows.right - arrows.left, arrows.bottom - arrows.top, m_window,
                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id + 5000)), instance, nullptr);
            if (!raw->upDown) {
                win32::throwLastError("CreateWindowExW " + upDown->name());
            }
            // Buddied for the arrow keys only; the position's text is the model's, so
            // the control never writes the edit itself.
            SendMessageW(raw->upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(raw->hwnd), 0);
            SendMessageW(raw->upDown, UDM_SETRANGE32, static_cast<WPARAM>(upDown->min()),
                         static_cast<LPARAM>(upDown->max()));
            SendMessageW(raw->upDown, UDM_SETPOS32, 0, static_cast<LPARAM>(upDown->position()));
            m_byControl[upDown] = raw;
        }
    }

    if (!control.hint().empty()) {
        addTip(*raw);
    }
    if (container) {
        createChildren(static_cast<TWinControl&>(control), originX + b.left, originY + b.top);
    }
}

std::string FormMirror::spokenNameOf(const TControl& control) const {
    if (!control.accessibleName().empty()) {
        return control.accessibleName();
    }
    const TEdit* label = labelOf(m_form, control);
    return label ? label->text() : std::string();
}

void FormMirror::addTip(Native& native) {
    if (!native.hwnd) {
        return;
    }
    if (!m_tips) {
        // Owned by the form, so it goes with it.
        m_tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                 WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_window, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        if (!m_tips) {
            win32::throwLastError("CreateWindowExW tips");
        }
    }
    std::wstring text = toWide(native.control->hint());
    for (HWND tool : {native.hwnd, native.upDown}) {
        if (!tool) {
            continue;
        }
        TOOLINFOW info{};
        info.cbSize = sizeof info;
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = m_window;
        info.uId = reinterpret_cast<UINT_PTR>(tool);
        info.lpszText = text.data();
        if (!SendMessageW(m_tips, native.tipped ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0,
                          reinterpret_cast<LPARAM>(&info)) &&
            !native.tipped) {
            win32::throwLastError("TTM_ADDTOOLW " + native.control->name());
        }
    }
    native.tipped = true;
}

void FormMirror::sync(const TControl& control) {
    if (&control == &m_form) {
        setWindowText(m_window, m_form.caption());
        return;
    }
    Native* native = nativeOf(control);
    if (!native) {
        return;
    }
    const bool wasSyncing = m_syncing;
    m_syncing = true;

    const TControl& shown = *native->control;
    const bool visible = shown.visible() && !isHiddenField(shown);
    if (native->drawnByForm) {
        InvalidateRect(m_window, &native->frame, TRUE);
    }
    if (HWND hwnd = native->hwnd) {
        if (((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0) != visible) {
            ShowWindow(hwnd, visible ? SW_SHOWNA : SW_HIDE);
        }
        if (native->upDown) {
            ShowWindow(native->upDown, visible ? SW_SHOWNA : SW_HIDE);
        }
        const bool focusable = visible && !dynamic_cast<const TGroupBox*>(&shown);
        setStyleBit(hwnd, WS_TABSTOP, focusable && shown.tabStop());
        if (native->nameLabel) {
            setWindowText(native->nameLabel, spokenNameOf(shown));
        }
        if (native->tipped || !shown.hint().empty()) {
            addTip(*native);
        }

        if (isLabel(shown)) {
            setWindowText(hwnd, static_cast<const TEdit&>(shown).text());
        } else if (auto* edit = dynamic_cast<const TEdit*>(&shown)) {
            setWindowText(hwnd, edit->text());
            if (((GetWindowLongPtrW(hwnd, GWL_STYLE) & ES_READONLY) != 0) != edit->readOnly()) {
                SendMessageW(hwnd, EM_SETREADONLY, edit->readOnly(), 0);
            }
            if (TUpDown* upDown = edit->upDown()) {
                SendMessageW(native->upDown, UDM_SETRANGE32, static_cast<WPARAM>(upDown->min()),
                             static_cast<LPARAM>(upDown->max()));
                SendMessageW(native->upDown, UDM_SETPOS32, 0,
                             static_cast<LPARAM>(upDown->position()));
            }
        } else if (auto* group = dynamic_cast<const TGroupBox*>(&shown)) {
            setWindowText(hwnd, group->caption());
        } else if (auto* radio = dynamic_cast<const TRadioButton*>(&shown)) {
            setWindowText(hwnd, radio->caption());
            const WPARAM state = radio->checked() ? BST_CHECKED : BST_UNCHECKED;
            if (static_cast<WPARAM>(SendMessageW(hwnd, BM_GETCHECK, 0, 0)) != state) {
                SendMessageW(hwnd, BM_SETCHECK, state, 0);
            }
        } else if (auto* memo = dynamic_cast<const TMemo*>(&shown)) {
            const std::wstring want = toWide(crlfLines(memo->text()));
            if (windowText(hwnd) != want) {
                SetWindowTextW(hwnd, want.c_str());
                // Appended lines scroll into view, the newest at the bottom.
                const auto end = static_cast<WPARAM>(want.size());
                SendMessageW(hwnd, EM_SETSEL, end, static_cast<LPARAM>(end));
                SendMessageW(hwnd, EM_SCROLLCARET, 0, 0);
            }
        } else if (auto* button = dynamic_cast<const TButton*>(&shown)) {
            setWindowText(hwnd, button->caption());
        }
    }
    m_syncing = wasSyncing;
}

void FormMirror::show() {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT outer{};
    GetWindowRect(m_window, &outer);
    const int w = outer.right - outer.left;
    const int h = outer.bottom - outer.top;
    SetWindowPos(m_window, HWND_TOP, work.left + (work.right - work.left - w) / 2,
                 work.top + (work.bottom - work.top - h) / 2, 0, 0, SWP_NOSIZE);
    ShowWindow(m_window, SW_SHOW);
    SetForegroundWindow(m_window);
}

void FormMirror::hide() {
    ShowWindow(m_window, SW_HIDE);
}

void FormMirror::focus(const TWinControl& control) {
    HWND hwnd = handleFor(control);
    if (!hwnd || isHiddenField(control) || !IsWindowVisible(hwnd)) {
        return;
    }
    SetFocus(hwnd);
    // Our edits select their whole text when they take the focus.
    if (dynamic_cast<const TEdit*>(&control)) {
        SendMessageW(hwnd, EM_SETSEL, 0, -1);
    }
}

void FormMirror::commitNumberEdit(TEdit& edit) {
    Native* native = nativeOf(edit);
    TUpDown* upDown = edit.upDown();
    if (!native || !native->hwnd || !upDown || !Application) {
        return;
    }
    const std::string typed = fromWide(windowText(native->hwnd));
    Application->invokeGuarded([&] {
        edit.setText(typed);
        // A number out of range, or no number, does not count: the edit shows the
        // position again.
        if (edit.text() != std::to_string(upDown->position())) {
            upDown->setPosition(upDown->position());
        }
    });
}

void FormMirror::commitNumberEdits() {
    for (const auto& native : m_natives) {
        if (auto* edit = dynamic_cast<TEdit*>(native->control); edit && edit->upDown()) {
            commitNumberEdit(*edit);
        }
    }
}

bool FormMirror::preTranslate(void* msg) {
    if (!IsWindowVisible(m_window)) {
        return false;
    }
    return IsDialogMessageW(m_window, static_cast<MSG*>(msg)) != FALSE;
}

LRESULT CALLBACK FormMirror::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<FormMirror*>(create->lpCreateParams);
        self->m_window = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<FormMirror*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

LRESULT FormMirror::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            onCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case DM_GETDEFID:
            // Enter presses the default button wherever the focus is in the form.
            for (const auto& native : m_natives) {
                if (auto* button = dynamic_cast<TButton*>(native->control);
                    button && button->isDefault()) {
                    return MAKELRESULT(GetDlgCtrlID(native->hwnd), DC_HASDEFID);
                }
            }
            return 0;
        case WM_NOTIFY: {
            // An arrow of an edit: the step starts from what the edit shows, and the
            // model moves the position, which comes back through sync.
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->code != UDN_DELTAPOS) {
                return 0;
            }
            const auto* step = reinterpret_cast<const NMUPDOWN*>(lParam);
            for (const auto& native : m_natives) {
                if (native->upDown == header->hwndFrom && Application) {
                    auto& edit = static_cast<TEdit&>(*native->control);
                    commitNumberEdit(edit);
                    Application->invokeGuarded([&] {
                        TUpDown& upDown = *edit.upDown();
                        upDown.setPosition(upDown.position() + step->iDelta);
                    });
                }
            }
            // The control does not move by itself.
            return TRUE;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT: {
            // Labels, read-only fields and the memo are painted in the button face.
            HDC dc = reinterpret_cast<HDC>(wParam);
            HWND child = reinterpret_cast<HWND>(lParam);
            bool face = message == WM_CTLCOLORSTATIC;
            for (const auto& native : m_natives) {
                if (native->hwnd == child) {
                    face = native->control->buttonFace() || !dynamic_cast<TEdit*>(native->control);
                    break;
                }
            }
            const int color = face ? COLOR_BTNFACE : COLOR_WINDOW;
            SetBkColor(dc, GetSysColor(color));
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(color));
        }
        case WM_PAINT:
            onPaint();
            return 0;
        case WM_DPICHANGED:
            // Moved to a screen of another scale, or the scale changed: the layout's
            // pixels and font again, for the new DPI.
            rescale(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_CLOSE:
            // The model decides whether anything closes; queued, so that the request
            // (which may show boxes or end the loop) does not run inside this message.
            PostMessageW(m_window, WM_APP, 0, 0);
            return 0;
        case WM_APP:
            if (!Application || Application->terminated()) {
                return 0;
            }
            // Closing the main window ends the program: taken like any close request,
            // after a handler that may be running.
            if (Application->mainForm() == &m_form) {
                Application->RequestClose(TApplication::CloseSource::User);
            } else {
                Application->invokeGuarded([this] { m_form.Close(); });
            }
            return 0;
        default:
            return DefWindowProcW(m_window, message, wParam, lParam);
    }
}

void FormMirror::onPaint() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_window, &paint);
    for (const auto& native : m_natives) {
        if (!native->drawnByForm || !native->control->visible()) {
            continue;
        }
        RECT frame = native->frame;
        if (auto* panel = dynamic_cast<TPanel*>(native->control)) {
            switch (panel->bevelOuter()) {
                case TBevelCut::bvLowered:
                    DrawEdge(dc, &frame, BDR_SUNKENOUTER, BF_RECT);
                    break;
                case TBevelCut::bvRaised:
                    DrawEdge(dc, &frame, BDR_RAISEDINNER, BF_RECT);
                    break;
                case TBevelCut::bvNone:
                case TBevelCut::bvSpace:
                    break;
            }
        } else {
            DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        }
    }
    EndPaint(m_window, &paint);
}

void FormMirror::onCommand(UINT id, UINT code) {
    if (m_syncing || !Application) {
        return;
    }
    Native* native = nullptr;
    for (const auto& candidate : m_natives) {
        if (candidate->hwnd && static_cast<UINT>(GetDlgCtrlID(candidate->hwnd)) == id) {
            native = candidate.get();
            break;
        }
    }
    if (!native) {
        // Escape (IDCANCEL) and the dialog manager's IDOK stand for nothing here.
        return;
    }
    TControl& control = *native->control;
    if (auto* edit = dynamic_cast<TEdit*>(&control)) {
        if (code == EN_CHANGE && !edit->upDown()) {
            const std::string text = fromWide(windowText(native->hwnd));
            Application->invokeGuarded([&] { edit->setText(text); });
        } else if (code == EN_KILLFOCUS && edit->upDown()) {
            commitNumberEdit(*edit);
        }
        return;
    }
    if (code != BN_CLICKED) {
        return;
    }
    if (auto* radio = dynamic_cast<TRadioButton*>(&control)) {
        Application->invokeGuarded([radio] { radio->setChecked(true); });
    } else if (auto* button = dynamic_cast<TButton*>(&control)) {
        // Alt+O or Enter leaves the focus in an edit whose text has not been handed
        // over yet.
        commitNumberEdits();
        Application->invokeGuarded([button] { button->Click(); });
    }
}

LRESULT CALLBACK FormMirror::editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR /*id*/, DWORD_PTR data) {
    auto* self = reinterpret_cast<FormMirror*>(data);
    if (message == WM_NCDESTROY) {
        win32::commonControls().removeWindowSubclass(
            hwnd, reinterpret_cast<SUBCLASSPROC>(&FormMirror::editProc), 1);
    }
    // Every typed character goes through the edit's key filter, byte by byte as the
    // filter sees text; control keys other than Backspace belong to the dialog.
    if (message == WM_CHAR && Application && (wParam >= 0x20 || wParam == 8)) {
        Native* native = nullptr;
        for (const auto& candidate : self->m_natives) {
            if (candidate->hwnd == hwnd) {
                native = candidate.get();
            }
        }
        auto* edit = native ? dynamic_cast<TEdit*>(native->control) : nullptr;
        if (edit && !(wParam >= 0xD800 && wParam <= 0xDFFF)) {
            const wchar_t typed = static_cast<wchar_t>(wParam);
            const std::string bytes = fromWide(std::wstring_view(&typed, 1));
            std::string kept;
            for (char byte : bytes) {
                char result = '\0';
                Application->invokeGuarded([&] { result = edit->keyPress(byte); });
                if (result == '\0') {
                    return 0;
                }
                kept += result;
            }
            const std::wstring replaced = toWide(kept);
            if (replaced.size() == 1 && replaced[0] != typed) {
                wParam = replaced[0];
            }
        }
    }
    return win32::commonControls().defSubclassProc(hwnd, message, wParam, lParam);
}
