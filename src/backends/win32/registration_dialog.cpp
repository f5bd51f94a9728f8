#include "backends/win32/registration_dialog.h"

#include <algorithm>
#include <string>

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
// The arrows of a number take its edit's identifier and this much more.
constexpr unsigned kArrowsIdOffset = 5000;
// Posted to the window when Windows asks it to close: the program decides from the loop.
constexpr UINT kCloseAsked = WM_APP;

// The rows whose native control is an edit window: what a screen reader names by the
// static text just before it.
bool isEditWindow(const DialogControl& control) {
    return control.kind == ControlKind::Text || control.kind == ControlKind::Number ||
           control.kind == ControlKind::Status || control.kind == ControlKind::Memo;
}

// Edits that take one line of text and the margins sized for it.
bool isLineEdit(const DialogControl& control) {
    return control.kind == ControlKind::Text || control.kind == ControlKind::Number ||
           control.kind == ControlKind::Status;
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

// The dialog's font: the layout's face when the system has it, else the system's
// message font, at the layout's pixel height.
HFONT createFormFont(const DialogFont& font, int dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW logFont{};
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        logFont = metrics.lfMessageFont;
    }
    if (!font.face.empty()) {
        const std::wstring face = toWide(font.face);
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

// What stands on screen for one row of the layout.
struct RegistrationDialog::Native {
    const DialogControl* row = nullptr;
    HWND hwnd = nullptr;
    // A number's arrows.
    HWND upDown = nullptr;
    // For panels and frames, drawn by the window itself: their place in the client area.
    RECT frame{};
    bool drawnByForm = false;
    // Where the layout puts the control and its arrows in the client area, in pixels at
    // 96 DPI: every change of DPI scales from these, never from scaled values.
    RECT place{};
    RECT upDownPlace{};
    // An edit's name for a screen reader: a static text just before it in z-order, never
    // shown, which is where Windows looks for an edit's label.
    HWND nameLabel = nullptr;
    // Whether the tip window holds a tip for this control.
    bool tipped = false;
    // A number's value: the last whole number in range its edit showed.
    int number = 0;
};

// Registers the dialog's window class once per process.
class RegistrationDialog::WindowClass {
public:
    static void ensure() {
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = reinterpret_cast<WNDPROC>(&RegistrationDialog::windowProc);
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

RegistrationDialog::RegistrationDialog(const DialogLayout& layout, Hooks hooks)
    : m_layout(layout), m_hooks(std::move(hooks)) {
    win32::commonControls();  // the arrows' class, before any control is made
    WindowClass::ensure();
    HDC screen = GetDC(nullptr);
    m_dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);

    RECT outer{0, 0, scaled(m_layout.width), scaled(m_layout.height)};
    AdjustWindowRectExForDpi(&outer, kFormStyle, FALSE, kFormExStyle, static_cast<UINT>(m_dpi));
    // Both owned here until the dialog is complete, so a failure part way leaks nothing.
    win32::UniqueFont font(createFormFont(m_layout.font, m_dpi));
    m_font = font.get();
    const std::wstring caption = toWide(m_layout.caption);
    m_window = CreateWindowExW(kFormExStyle, kFormClass, caption.c_str(), kFormStyle, CW_USEDEFAULT,
                               CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top,
                               nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!m_window) {
        win32::throwLastError("CreateWindowExW PlaudexForm");
    }
    win32::UniqueWindow window(m_window);
    // The screen's DPI at start may differ from the one of the monitor the window is on.
    const int windowDpi = static_cast<int>(GetDpiForWindow(m_window));

    // In tab order, which is the dialog manager's: its z-order.
    for (const DialogControl* control : m_layout.inTabOrder()) {
        create(*control);
    }
    // As the table's defaults show until a slot is shown.
    RegistrationFields defaults;
    defaults.caption = m_layout.caption;
    fill(defaults);
    window.release();
    font.release();
    if (windowDpi > 0 && windowDpi != m_dpi) {
        rescale(windowDpi, nullptr);
    }
}

RegistrationDialog::~RegistrationDialog() {
    DestroyWindow(m_window);
    DeleteObject(m_font);
}

int RegistrationDialog::scaled(int pixels) const {
    return MulDiv(pixels, m_dpi, 96);
}

RECT RegistrationDialog::scaled(const RECT& layout) const {
    return RECT{scaled(layout.left), scaled(layout.top), scaled(layout.right),
                scaled(layout.bottom)};
}

RegistrationDialog::Native* RegistrationDialog::nativeOf(const std::string& name) const {
    for (const auto& native : m_natives) {
        if (native->row->name == name) {
            return native.get();
        }
    }
    return nullptr;
}

RegistrationDialog::Native* RegistrationDialog::nativeOf(HWND hwnd) const {
    for (const auto& native : m_natives) {
        if (native->hwnd == hwnd) {
            return native.get();
        }
    }
    return nullptr;
}

HWND RegistrationDialog::handleOf(const std::string& name) const {
    const Native* native = nativeOf(name);
    return native ? native->hwnd : nullptr;
}

HWND RegistrationDialog::arrowsOf(const std::string& name) const {
    const Native* native = nativeOf(name);
    return native ? native->upDown : nullptr;
}

void RegistrationDialog::rescale(int dpi, const RECT* suggested) {
    if (dpi <= 0) {
        return;
    }
    if (dpi != m_dpi) {
        win32::UniqueFont font(createFormFont(m_layout.font, dpi));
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
                if (isLineEdit(*native->row)) {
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
    RECT outer{0, 0, scaled(m_layout.width), scaled(m_layout.height)};
    AdjustWindowRectExForDpi(&outer, kFormStyle, FALSE, kFormExStyle, static_cast<UINT>(m_dpi));
    // Where Windows suggests (the same point under the pointer on the new screen), at the
    // layout's size for the new DPI.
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
    const int wantWidth = scaled(m_layout.width);
    const int wantHeight = scaled(m_layout.height);
    if (client.right != wantWidth || client.bottom != wantHeight) {
        width += wantWidth - client.right;
        height += wantHeight - client.bottom;
        SetWindowPos(m_window, nullptr, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    InvalidateRect(m_window, nullptr, TRUE);
}

void RegistrationDialog::create(const DialogControl& control) {
    auto native = std::make_unique<Native>();
    native->row = &control;
    // A group or panel's contents sit at its place in the window: siblings, not children.
    int originX = 0;
    int originY = 0;
    if (const DialogControl* parent = m_layout.find(control.parent)) {
        originX = parent->place.left;
        originY = parent->place.top;
    }
    const DialogRect& b = control.place;
    native->place = RECT{originX + b.left, originY + b.top, originX + b.left + b.width,
                         originY + b.top + b.height};
    if (control.kind == ControlKind::Label) {
        // Static text drawn as the flat edit the layout was made with: one pixel in, where
        // the edit's margin put its text.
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
    switch (control.kind) {
        case ControlKind::Frame:
        case ControlKind::Panel:
            // Drawn by the window: a sibling window would paint over the controls above it.
            native->drawnByForm = true;
            native->frame = RECT{x, y, x + w, y + h};
            break;
        case ControlKind::Group:
            windowClass = L"BUTTON";
            style |= BS_GROUPBOX;
            text = toWide(control.caption);
            break;
        case ControlKind::Label:
            // Static text to a screen reader, as the label it is.
            windowClass = L"STATIC";
            style |= SS_LEFT | SS_NOPREFIX;
            text = toWide(control.caption);
            break;
        case ControlKind::Text:
        case ControlKind::Number:
        case ControlKind::Status:
            windowClass = L"EDIT";
            style |= ES_AUTOHSCROLL;
            if (control.kind == ControlKind::Status) {
                style |= ES_READONLY;
            }
            exStyle |= WS_EX_CLIENTEDGE;
            break;
        case ControlKind::Memo:
            windowClass = L"EDIT";
            style |= ES_MULTILINE | ES_READONLY;
            break;
        case ControlKind::Choice:
            windowClass = L"BUTTON";
            // Not the automatic kind: the dialog keeps its group exclusive itself.
            style |= BS_RADIOBUTTON;
            text = toWide(control.caption);
            break;
        case ControlKind::Check:
            windowClass = L"BUTTON";
            style |= BS_AUTOCHECKBOX;
            text = toWide(control.caption);
            break;
        case ControlKind::Button:
            windowClass = L"BUTTON";
            style |= control.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
            text = toWide(control.caption);
            break;
    }
    // Each control starts a group of its own but a choice after another of its parent's:
    // the arrow keys move within a group of choices.
    const bool joinsGroup =
        control.kind == ControlKind::Choice &&
        std::any_of(m_natives.begin(), m_natives.end(), [&](const auto& earlier) {
            return earlier->row->kind == ControlKind::Choice &&
                   earlier->row->parent == control.parent;
        });
    if (!joinsGroup) {
        style |= WS_GROUP;
    }
    Native* raw = native.get();
    m_natives.push_back(std::move(native));

    if (windowClass) {
        if (isEditWindow(control)) {
            // Made first, so that it comes just before the edit in z-order; also when
            // empty, or the edit would take the label of a field before it. Its own group,
            // so that it never joins a group of choices before it.
            raw->nameLabel = CreateWindowExW(0, L"STATIC", toWide(spokenNameOf(control)).c_str(),
                                             WS_CHILD | WS_GROUP | SS_NOPREFIX, x, y, w, h,
                                             m_window, nullptr, instance, nullptr);
            if (!raw->nameLabel) {
                win32::throwLastError("CreateWindowExW name of " + control.name);
            }
        }
        raw->hwnd =
            CreateWindowExW(exStyle, windowClass, text.c_str(), style, x, y, w, h, m_window,
                            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), instance, nullptr);
        if (!raw->hwnd) {
            win32::throwLastError("CreateWindowExW " + control.name);
        }
        SendMessageW(raw->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    }
    if (isLineEdit(control)) {
        // The fields were sized for text with a pixel to spare on each side; the font's
        // own margins would scroll "10000" out of a 40-pixel field.
        SendMessageW(raw->hwnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                     MAKELPARAM(scaled(1), scaled(1)));
        if (!win32::commonControls().setWindowSubclass(
                raw->hwnd, reinterpret_cast<SUBCLASSPROC>(&RegistrationDialog::editProc), 1,
                reinterpret_cast<DWORD_PTR>(this))) {
            win32::throwLastError("SetWindowSubclass " + control.name);
        }
    }
    if (control.kind == ControlKind::Number) {
        const DialogRect& a = control.arrows;
        raw->upDownPlace = RECT{originX + a.left, originY + a.top, originX + a.left + a.width,
                                originY + a.top + a.height};
        const RECT arrows = scaled(raw->upDownPlace);
        raw->upDown = CreateWindowExW(
            0, UPDOWN_CLASSW, L"", WS_CHILD | UDS_ARROWKEYS | UDS_NOTHOUSANDS, arrows.left,
            arrows.top, arrows.right - arrows.left, arrows.bottom - arrows.top, m_window,
            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id + kArrowsIdOffset)), instance,
            nullptr);
        if (!raw->upDown) {
            win32::throwLastError("CreateWindowExW arrows of " + control.name);
        }
        // Buddied for the arrow keys only; the number's text is the dialog's, so the
        // control never writes the edit itself.
        SendMessageW(raw->upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(raw->hwnd), 0);
        SendMessageW(raw->upDown, UDM_SETRANGE32, static_cast<WPARAM>(control.min),
                     static_cast<LPARAM>(control.max));
    }
    if (!control.tip.empty()) {
        addTip(*raw);
    }
}

std::string RegistrationDialog::spokenNameOf(const DialogControl& control) const {
    if (!control.spokenName.empty()) {
        return control.spokenName;
    }
    for (const DialogControl& label : m_layout.controls) {
        if (label.kind == ControlKind::Label && label.names == control.name) {
            return label.caption;
        }
    }
    return {};
}

void RegistrationDialog::addTip(Native& native) {
    if (!native.hwnd) {
        return;
    }
    if (!m_tips) {
        // Owned by the window, so it goes with it.
        m_tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                 WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_window, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        if (!m_tips) {
            win32::throwLastError("CreateWindowExW tips");
        }
    }
    std::wstring text = toWide(native.row->tip);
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
            win32::throwLastError("TTM_ADDTOOLW " + native.row->name);
        }
    }
    native.tipped = true;
}

void RegistrationDialog::fill(const RegistrationFields& fields) {
    m_filling = true;
    m_shown = fields;
    setWindowText(m_window, fields.caption);
    for (const auto& native : m_natives) {
        const DialogControl& row = *native->row;
        const bool shown = ShownWith(row, fields);
        if (native->drawnByForm) {
            InvalidateRect(m_window, &native->frame, TRUE);
        }
        HWND hwnd = native->hwnd;
        if (!hwnd) {
            continue;
        }
        if (((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0) != shown) {
            ShowWindow(hwnd, shown ? SW_SHOWNA : SW_HIDE);
        }
        if (native->upDown) {
            ShowWindow(native->upDown, shown ? SW_SHOWNA : SW_HIDE);
        }
        setStyleBit(hwnd, WS_TABSTOP, shown && TabStopWith(row, fields));
        switch (row.kind) {
            case ControlKind::Group:
                setWindowText(hwnd, CaptionWith(row, fields));
                break;
            case ControlKind::Text:
            case ControlKind::Status:
                setWindowText(hwnd, TextOf(fields, row.field));
                break;
            case ControlKind::Number:
                native->number = NumberOf(fields, row.field);
                setWindowText(hwnd, std::to_string(native->number));
                SendMessageW(native->upDown, UDM_SETPOS32, 0, static_cast<LPARAM>(native->number));
                break;
            case ControlKind::Memo: {
                const std::wstring want = toWide(crlfLines(fields.version));
                if (windowText(hwnd) != want) {
                    SetWindowTextW(hwnd, want.c_str());
                    // The newest lines at the bottom, in view.
                    const auto end = static_cast<WPARAM>(want.size());
                    SendMessageW(hwnd, EM_SETSEL, end, static_cast<LPARAM>(end));
                    SendMessageW(hwnd, EM_SCROLLCARET, 0, 0);
                }
                break;
            }
            case ControlKind::Choice:
            case ControlKind::Check: {
                const WPARAM state = Checked(row, fields) ? BST_CHECKED : BST_UNCHECKED;
                if (static_cast<WPARAM>(SendMessageW(hwnd, BM_GETCHECK, 0, 0)) != state) {
                    SendMessageW(hwnd, BM_SETCHECK, state, 0);
                }
                break;
            }
            default:
                break;
        }
    }
    m_filling = false;
}

void RegistrationDialog::choose(const Native& chosen) {
    for (const auto& native : m_natives) {
        const DialogControl& row = *native->row;
        if (row.kind != ControlKind::Choice || row.parent != chosen.row->parent) {
            continue;
        }
        const bool checked = native.get() == &chosen;
        SendMessageW(native->hwnd, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
        // Tab reaches a group of choices at its checked one only.
        setStyleBit(native->hwnd, WS_TABSTOP, checked);
    }
}

void RegistrationDialog::endNumberEdit(Native& native) {
    const DialogControl& row = *native.row;
    if (const auto typed = WholeNumberIn(fromWide(windowText(native.hwnd)), row.min, row.max)) {
        native.number = *typed;
    }
    // A number out of range, or no number, does not count: the edit shows the last that
    // did again.
    setWindowText(native.hwnd, std::to_string(native.number));
    SendMessageW(native.upDown, UDM_SETPOS32, 0, static_cast<LPARAM>(native.number));
}

void RegistrationDialog::endNumberEdits() {
    for (const auto& native : m_natives) {
        if (native->row->kind == ControlKind::Number) {
            endNumberEdit(*native);
        }
    }
}

RegistrationFields RegistrationDialog::read() {
    endNumberEdits();
    RegistrationFields fields = m_shown;
    for (const auto& native : m_natives) {
        const DialogControl& row = *native->row;
        switch (row.kind) {
            case ControlKind::Text:
                SetText(fields, row.field, fromWide(windowText(native->hwnd)));
                break;
            case ControlKind::Number:
                SetNumber(fields, row.field, native->number);
                break;
            case ControlKind::Choice:
                if (SendMessageW(native->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED) {
                    SetChoice(fields, row.field, row.choice);
                }
                break;
            case ControlKind::Check:
                SetFlag(fields, row.field, row.choice,
                        SendMessageW(native->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED);
                break;
            default:
                break;
        }
    }
    return fields;
}

void RegistrationDialog::show(const RegistrationFields& fields, const std::string& focus) {
    fill(fields);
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
    const Native* focused = nativeOf(focus);
    if (!focused || !focused->hwnd || !IsWindowVisible(focused->hwnd)) {
        return;
    }
    SetFocus(focused->hwnd);
    // Our edits select their whole text when they take the focus.
    if (isLineEdit(*focused->row)) {
        SendMessageW(focused->hwnd, EM_SETSEL, 0, -1);
    }
}

void RegistrationDialog::hide() {
    ShowWindow(m_window, SW_HIDE);
}

bool RegistrationDialog::visible() const {
    return IsWindowVisible(m_window) != FALSE;
}

bool RegistrationDialog::preTranslate(void* msg) {
    if (!IsWindowVisible(m_window)) {
        return false;
    }
    return IsDialogMessageW(m_window, static_cast<MSG*>(msg)) != FALSE;
}

LRESULT CALLBACK RegistrationDialog::windowProc(HWND hwnd, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<RegistrationDialog*>(create->lpCreateParams);
        self->m_window = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<RegistrationDialog*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return self->handle(message, wParam, lParam);
}

LRESULT RegistrationDialog::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            onCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case DM_GETDEFID:
            // Enter presses the default button wherever the focus is in the dialog.
            for (const auto& native : m_natives) {
                if (native->row->kind == ControlKind::Button && native->row->isDefault) {
                    return MAKELRESULT(GetDlgCtrlID(native->hwnd), DC_HASDEFID);
                }
            }
            return 0;
        case WM_NOTIFY: {
            // A number's arrow: the step starts from what the edit shows, and the dialog
            // moves the number, within its range.
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header->code != UDN_DELTAPOS) {
                return 0;
            }
            const auto* step = reinterpret_cast<const NMUPDOWN*>(lParam);
            for (const auto& native : m_natives) {
                if (native->upDown == header->hwndFrom) {
                    endNumberEdit(*native);
                    native->number = std::clamp(native->number + step->iDelta, native->row->min,
                                                native->row->max);
                    setWindowText(native->hwnd, std::to_string(native->number));
                    SendMessageW(native->upDown, UDM_SETPOS32, 0,
                                 static_cast<LPARAM>(native->number));
                }
            }
            // The control does not move by itself.
            return TRUE;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT: {
            // Labels, read-only fields and the memo are painted in the button face.
            HDC dc = reinterpret_cast<HDC>(wParam);
            bool face = message == WM_CTLCOLORSTATIC;
            if (const Native* native = nativeOf(reinterpret_cast<HWND>(lParam))) {
                face = native->row->kind != ControlKind::Text &&
                       native->row->kind != ControlKind::Number;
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
            // Moved to a screen of another scale, or the scale changed: the layout's pixels
            // and font again, for the new DPI.
            rescale(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_CLOSE:
            // The program decides whether anything closes; queued, so that its request
            // (which may show boxes or end the loop) does not run inside this message.
            PostMessageW(m_window, kCloseAsked, 0, 0);
            return 0;
        case kCloseAsked:
            if (m_hooks.closeAsked) {
                m_hooks.closeAsked();
            }
            return 0;
        default:
            return DefWindowProcW(m_window, message, wParam, lParam);
    }
}

void RegistrationDialog::onPaint() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_window, &paint);
    for (const auto& native : m_natives) {
        if (!native->drawnByForm) {
            continue;
        }
        RECT frame = native->frame;
        DrawEdge(dc, &frame,
                 native->row->kind == ControlKind::Panel ? BDR_SUNKENOUTER : EDGE_ETCHED, BF_RECT);
    }
    EndPaint(m_window, &paint);
}

void RegistrationDialog::onCommand(UINT id, UINT code) {
    if (m_filling || id < kFirstControlId || id - kFirstControlId >= m_natives.size()) {
        // Escape (IDCANCEL) and the dialog manager's IDOK stand for nothing here.
        return;
    }
    Native& native = *m_natives[id - kFirstControlId];
    switch (native.row->kind) {
        case ControlKind::Number:
            if (code == EN_KILLFOCUS) {
                endNumberEdit(native);
            }
            return;
        case ControlKind::Choice:
            if (code == BN_CLICKED) {
                choose(native);
            }
            return;
        case ControlKind::Button:
            if (code == BN_CLICKED) {
                // Alt+O or Enter leaves the focus in an edit whose text has not been taken
                // yet.
                endNumberEdits();
                if (m_hooks.pressed) {
                    m_hooks.pressed(native.row->button);
                }
            }
            return;
        default:
            return;
    }
}

LRESULT CALLBACK RegistrationDialog::editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                              UINT_PTR /*id*/, DWORD_PTR data) {
    auto* self = reinterpret_cast<RegistrationDialog*>(data);
    if (message == WM_NCDESTROY) {
        win32::commonControls().removeWindowSubclass(
            hwnd, reinterpret_cast<SUBCLASSPROC>(&RegistrationDialog::editProc), 1);
    }
    // Every typed character is checked against what its row takes; control keys other
    // than Backspace belong to the dialog. Half of a surrogate pair is no character to
    // judge.
    if (message == WM_CHAR && (wParam >= 0x20 || wParam == 8) &&
        !(wParam >= 0xD800 && wParam <= 0xDFFF)) {
        if (const Native* native = self->nativeOf(hwnd)) {
            if (!TakesTyped(*native->row, static_cast<char32_t>(wParam))) {
                return 0;
            }
            if (wParam != 8 && !native->row->typingChooses.empty()) {
                if (const Native* chooses = self->nativeOf(native->row->typingChooses)) {
                    self->choose(*chooses);
                }
            }
        }
    }
    return win32::commonControls().defSubclassProc(hwnd, message, wParam, lParam);
}
