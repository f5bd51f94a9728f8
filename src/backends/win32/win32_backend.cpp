#include "backends/win32/win32_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "backends/win32/app_icon.h"
#include "backends/win32/menu_builder.h"
#include "backends/win32/message_box.h"
#include "backends/win32/registration_dialog.h"
#include "backends/win32/request_pipe.h"
#include "backends/win32/win32_handles.h"
#include "widgets/application.h"

namespace {

constexpr wchar_t kTrayWindowClass[] = L"PlaudexTray";
// The icon's own callback, and the press handed on once that callback has returned.
constexpr UINT kTrayCallback = WM_APP + 1;
constexpr UINT kDeliverTrayPress = WM_APP + 2;
// lParam: a heap std::function<void()> that the window procedure runs and deletes.
constexpr UINT kRunPosted = WM_APP + 3;
constexpr UINT kTrayIconId = 1;
// A whole request of another process of ours (wParam: its serial), read off the pipe.
constexpr UINT kRequest = WM_APP + 4;
// The pipe moved while a menu's or a box's loop ran instead of ours.
constexpr UINT kServiceRequests = WM_APP + 5;
// A click on the balloon of notice wParam, handed on once the shell's callback returned.
constexpr UINT kDeliverNoticeClick = WM_APP + 6;
// The wall clock was set or the machine woke: told from the loop, after the broadcast.
constexpr UINT kDeliverClockChange = WM_APP + 7;
// A notice whose balloon could not go up (wParam), told from the loop.
constexpr UINT kDeliverNoticeNotShown = WM_APP + 8;
// The balloon went: the next notice waiting for it goes up, from the loop.
constexpr UINT kShowNextBalloon = WM_APP + 9;
// What a balloon asks to stay up for. Windows since Vista takes the person's own setting
// instead; Wine holds it between 10 and 30 seconds.
constexpr UINT kBalloonTimeout = 10'000;

// `text` in at most `units - 1` UTF-16 units and a NUL, never ending inside a surrogate
// pair: a field of the icon's record.
template <std::size_t units>
void copyField(const std::wstring& text, wchar_t (&field)[units]) {
    std::size_t length = std::min(text.size(), units - 1);
    if (length < text.size() && length > 0 && text[length - 1] >= 0xD800 &&
        text[length - 1] <= 0xDBFF) {
        --length;
    }
    text.copy(field, length);
    field[length] = L'\0';
}

// The answer Escape gives in a message box: Cancel, or No without it, or OK.
BOOL CALLBACK answerBoxAsEscape(HWND window, LPARAM) {
    wchar_t className[16] = {};
    GetClassNameW(window, className, static_cast<int>(std::size(className)));
    if (std::wstring_view(className) != L"#32770" || !IsWindowVisible(window)) {
        return TRUE;
    }
    for (int id : {IDCANCEL, IDNO, IDOK}) {
        if (HWND button = GetDlgItem(window, id)) {
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
            break;
        }
    }
    return TRUE;
}

// Where a menu opened for the icon at `icon` goes: beside it, on the side away from
// the screen edge it sits on, so it never covers the icon.
struct MenuPlacement {
    UINT flags;
    POINT at;
};

MenuPlacement placeBeside(const RECT& icon, POINT pointer) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromRect(&icon, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& screen = monitor.rcMonitor;
    const LONG toLeft = icon.left - screen.left;
    const LONG toRight = screen.right - icon.right;
    const LONG toTop = icon.top - screen.top;
    const LONG toBottom = screen.bottom - icon.bottom;
    const bool upperHalf = toTop < toBottom;
    const bool leftHalf = toLeft < toRight;
    // A taskbar on the left or right: open sideways.
    if (std::min(toLeft, toRight) < std::min(toTop, toBottom)) {
        return {static_cast<UINT>((leftHalf ? TPM_LEFTALIGN : TPM_RIGHTALIGN) |
                                  (upperHalf ? TPM_TOPALIGN : TPM_BOTTOMALIGN) | TPM_HORIZONTAL),
                {leftHalf ? icon.right : icon.left, pointer.y}};
    }
    return {static_cast<UINT>((upperHalf ? TPM_TOPALIGN : TPM_BOTTOMALIGN) |
                              (leftHalf ? TPM_LEFTALIGN : TPM_RIGHTALIGN) | TPM_VERTICAL),
            {pointer.x, upperHalf ? icon.bottom : icon.top}};
}

}  // namespace

struct Win32Backend::Impl {
    explicit Impl(Win32Backend& owner) : owner(owner) {}

    Win32Backend& owner;
    HWND window = nullptr;
    UINT taskbarCreated = 0;
    TrayIcon trayIcon;
    bool iconWanted = false;
    win32::UniqueIcon icon;
    // The registration dialog's layout, and the dialog once built: when first shown or
    // asked for, so that a start ends at the icon.
    std::optional<DialogLayout> layout;
    std::unique_ptr<RegistrationDialog> dialog;
    bool quitRequested = false;
    bool menuOpen = false;
    // A press on the icon that closed its menu is not a new press: Windows may report
    // it after the menu has gone.
    DWORD menuDismissedOverIconAt = 0;
    bool dismissedOverIcon = false;
    // Tasks handed to callLater, by the id of the timer that runs them.
    std::unordered_map<UINT_PTR, std::function<void()>> later;
    UINT_PTR nextTimer = 1;
    // Requests of other processes of ours.
    std::unique_ptr<RequestPipe> requests;
    // The tip the program set.
    std::wstring tip;
    // One balloon per icon, and each new one replaces the one up: the notices wait their
    // turn here, in the order they came, and the next goes up once the one before has
    // gone (clicked, closed, timed out).
    std::optional<Notice> balloonUp;
    std::deque<Notice> noticesWaiting;
    // Wine's shell never says that a balloon went: past this wait the next one goes up
    // anyway.
    int balloonWait = 0;
    int balloonGoneTimer = -1;
    bool reportedNoticeFailure = false;
    // Who hears that the wall clock moved.
    std::function<void()> wallClockChanged;

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!self) {
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
        return self->handle(hwnd, message, wParam, lParam);
    }

    LRESULT handle(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == taskbarCreated && taskbarCreated != 0) {
            // Explorer restarted and forgot the icon, and the balloon it carried; one that
            // stays until it is done comes up again.
            if (iconWanted) {
                showIcon(NIM_ADD);
                if (balloonUp && balloonUp->stays) {
                    showBalloon(Notice(*balloonUp));
                } else if (balloonUp) {
                    balloonGone();
                }
            }
            return 0;
        }
        switch (message) {
            case kTrayCallback:
                onTrayCallback(static_cast<UINT>(LOWORD(lParam)));
                return 0;
            case kDeliverTrayPress:
                deliverPress(static_cast<TrayPress>(wParam));
                return 0;
            case kDeliverNoticeClick:
                owner.noticeClicked(static_cast<int>(wParam));
                return 0;
            case kDeliverNoticeNotShown:
                owner.noticeNotShown(static_cast<int>(wParam));
                return 0;
            case kShowNextBalloon:
                showNextBalloon();
                return 0;
            case WM_TIMECHANGE:
                PostMessageW(hwnd, kDeliverClockChange, 0, 0);
                return 0;
            case WM_POWERBROADCAST:
                if (wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND) {
                    // A timer does not count the time asleep: what was due meanwhile is
                    // looked at now.
                    PostMessageW(hwnd, kDeliverClockChange, 0, 0);
                }
                return TRUE;
            case kDeliverClockChange:
                if (wallClockChanged) {
                    const std::function<void()> changed = wallClockChanged;
                    changed();
                }
                return 0;
            case kRequest:
                if (requests) {
                    requests->deliver(static_cast<std::uintptr_t>(wParam), owner.requestHandler(),
                                      [this] { showYourself(); });
                }
                return 0;
            case kServiceRequests:
                if (requests) {
                    requests->service();
                }
                return 0;
            case WM_TIMER:
                runLater(static_cast<UINT_PTR>(wParam));
                return 0;
            case kRunPosted: {
                const std::unique_ptr<std::function<void()>> task(
                    reinterpret_cast<std::function<void()>*>(lParam));
                (*task)();
                return 0;
            }
            case WM_QUERYENDSESSION:
                return onQueryEndSession();
            case WM_CLOSE:
                // Asked from outside (taskkill, a task manager's "end task"): the same
                // as Exit, never the default window destruction.
                closeRequested();
                return 0;
            case WM_DPICHANGED:
                // The taskbar's screen changed scale: the icon at the size it now wants.
                onDpiChanged(HIWORD(wParam));
                return 0;
            case WM_ENDSESSION:
                if (wParam) {
                    onEndSession();
                }
                return 0;
            default:
                return DefWindowProcW(hwnd, message, wParam, lParam);
        }
    }

    // Windows asks whether the session may end. Idle, the close runs now and saves; a
    // close that waits for a running handler's menu or box is taken when that returns,
    // or at the latest in WM_ENDSESSION. Only a failed save keeps the session, with the
    // failure as the reason Windows shows.
    LRESULT onQueryEndSession() {
        closeRequested();
        Application* app = owner.application();
        if (!app || app->terminated() || app->handling() || app->closeFailure().empty()) {
            ShutdownBlockReasonDestroy(window);
            return TRUE;
        }
        if (!ShutdownBlockReasonCreate(window, toWide(app->closeFailure()).c_str())) {
            std::fprintf(stderr, "plaudex: %s\n",
                         lastErrorMessage("ShutdownBlockReasonCreate").c_str());
        }
        return FALSE;
    }

    // The session ends once this returns: what is left to save is saved before.
    void onEndSession() {
        Application* app = owner.application();
        if (!app || app->terminated()) {
            return;
        }
        const bool nested = app->handling();
        app->endSession();
        if (nested) {
            // A menu's or box's loop lies below this call, and the handler that opened
            // it would go on without the settings the close has taken away.
            std::fflush(nullptr);
            ExitProcess(static_cast<UINT>(app->exitCode()));
        }
    }

    // The close request of the session's end or of another program: the same as Exit,
    // taken after whatever handler is running.
    void closeRequested() {
        if (Application* app = owner.application()) {
            app->requestClose(Application::CloseSource::System);
        }
    }

    void onDpiChanged(int dpi) {
        if (!icon) {
            return;
        }
        icon.reset(loadAppIcon(trayIcon.image, dpi, trayIcon.face));
        if (iconWanted) {
            showIcon(NIM_MODIFY);
        }
    }

    void onTrayCallback(UINT mouse) {
        switch (mouse) {
            case NIN_BALLOONUSERCLICK:
                // Windows hides the balloon on the click; the program hears of it from
                // the loop, as of a press.
                if (balloonUp) {
                    PostMessageW(window, kDeliverNoticeClick, static_cast<WPARAM>(balloonUp->id),
                                 0);
                    balloonGone();
                }
                return;
            case NIN_BALLOONTIMEOUT:
            case NIN_BALLOONHIDE:
                if (balloonUp) {
                    balloonGone();
                }
                return;
            default:
                break;
        }
        // A press, not its release, the pointer passing over, nor a second click: the
        // first click of a double click was the press.
        std::optional<TrayPress> press;
        bool secondClick = false;
        switch (mouse) {
            case WM_LBUTTONDOWN:
                press = TrayPress::Left;
                break;
            case WM_RBUTTONDOWN:
                press = TrayPress::Right;
                break;
            case WM_MBUTTONDOWN:
                press = TrayPress::Middle;
                break;
            case WM_LBUTTONDBLCLK:
            case WM_RBUTTONDBLCLK:
            case WM_MBUTTONDBLCLK:
                secondClick = true;
                break;
            default:
                return;
        }
        // Windows may report the press that closed the icon's menu after the menu has
        // gone; it chose nothing and opens nothing. A press while the menu is still
        // open goes to the program, which closes the menu.
        if (!menuOpen && dismissedOverIcon &&
            GetTickCount() - menuDismissedOverIconAt <= GetDoubleClickTime()) {
            dismissedOverIcon = false;
            return;
        }
        dismissedOverIcon = false;
        if (secondClick) {
            return;
        }
        // Delivered from the loop, after this callback has returned: the handler
        // opens a modal menu, which must not run inside the shell's notification.
        PostMessageW(window, kDeliverTrayPress, static_cast<WPARAM>(*press), 0);
    }

    // Puts `notice` up as the icon's balloon; false when the shell refused it (the
    // program has heard so).
    bool showBalloon(const Notice& notice) {
        NOTIFYICONDATAW record = nativeRecord();
        record.uFlags |= NIF_INFO;
        copyField(toWide(notice.title), record.szInfoTitle);
        // An empty text would take the balloon away instead of showing it.
        copyField(notice.body.empty() ? std::wstring(L" ") : toWide(notice.body), record.szInfo);
        record.uTimeout = kBalloonTimeout;
        // The program's own icon, quiet while the person has asked Windows for quiet (the
        // first hour after setup, presentations, focus assist); one that needs looking at
        // carries the warning mark and is not kept quiet. Wine's shell drops the balloon's
        // own icon on its way to the tray (it takes only the tray icon's pixels across
        // processes) and reads any flag beside the mark as an icon handle, which would
        // leave the balloon with none: there it carries the information mark alone.
        if (onWine()) {
            record.dwInfoFlags = notice.needsAttention ? NIIF_WARNING : NIIF_INFO;
        } else {
            record.dwInfoFlags =
                notice.needsAttention ? NIIF_WARNING : (NIIF_USER | NIIF_RESPECT_QUIET_TIME);
        }
        // Windows since Vista takes the balloon's icon from here, XP from hIcon.
        record.hBalloonIcon = icon.get();
        if (Shell_NotifyIconW(NIM_MODIFY, &record)) {
            balloonUp = notice;
            reportedNoticeFailure = false;
            owner.cancelLater(balloonGoneTimer);
            balloonGoneTimer = owner.callLater(balloonWait, [this] {
                balloonGoneTimer = -1;
                if (balloonUp) {
                    balloonGone();
                }
            });
            return true;
        }
        if (!reportedNoticeFailure) {
            reportedNoticeFailure = true;
            std::fprintf(stderr, "plaudex: %s\n",
                         lastErrorMessage("Shell_NotifyIconW NIF_INFO").c_str());
        }
        PostMessageW(window, kDeliverNoticeNotShown, static_cast<WPARAM>(notice.id), 0);
        return false;
    }

    // The balloon up has gone, or is to go: the next one waiting follows from the loop,
    // never inside the shell's callback.
    void balloonGone() {
        balloonUp.reset();
        owner.cancelLater(balloonGoneTimer);
        balloonGoneTimer = -1;
        if (!noticesWaiting.empty()) {
            PostMessageW(window, kShowNextBalloon, 0, 0);
        }
    }

    void showNextBalloon() {
        while (!balloonUp && !noticesWaiting.empty() && iconWanted) {
            const Notice next = noticesWaiting.front();
            noticesWaiting.pop_front();
            showBalloon(next);
        }
    }

    void takeBalloonDown() {
        NOTIFYICONDATAW record = nativeRecord();
        // An empty text takes the balloon away.
        record.uFlags |= NIF_INFO;
        Shell_NotifyIconW(NIM_MODIFY, &record);
    }

    static bool onWine() {
        static const bool wine = [] {
            const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
            return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
        }();
        return wine;
    }

    // How long a balloon may be up before the next goes up unasked: longer than Windows
    // keeps one by the person's setting, and than Wine's 30 seconds at most after its two
    // of delay.
    static int balloonWaitMilliseconds() {
        ULONG seconds = 0;
        if (!SystemParametersInfoW(SPI_GETMESSAGEDURATION, 0, &seconds, 0)) {
            seconds = 5;
        }
        const ULONG wait = std::max<ULONG>(seconds + 10, kBalloonTimeout / 1000 + 5);
        return static_cast<int>(std::min<ULONG>(wait, 600) * 1000);
    }

    // A later copy asked us to show ourselves: the count menu, as a left press opens
    // it; nothing while a menu is open already.
    void showYourself() {
        if (!menuOpen) {
            PostMessageW(window, kDeliverTrayPress, static_cast<WPARAM>(TrayPress::Left), 0);
        }
    }

    void runLater(UINT_PTR id) {
        KillTimer(window, id);
        const auto found = later.find(id);
        if (found == later.end()) {
            return;
        }
        const std::function<void()> task = std::move(found->second);
        later.erase(found);
        task();
    }

    void deliverPress(TrayPress press) {
        if (iconWanted) {
            owner.trayPressed(press);
        }
    }

    NOTIFYICONDATAW nativeRecord() const {
        NOTIFYICONDATAW record{};
        record.cbSize = sizeof record;
        record.hWnd = window;
        record.uID = kTrayIconId;
        record.uFlags = NIF_MESSAGE;
        record.uCallbackMessage = kTrayCallback;
        if (icon) {
            record.uFlags |= NIF_ICON;
            record.hIcon = icon.get();
        }
        if (!tip.empty()) {
            copyField(tip, record.szTip);
            record.uFlags |= NIF_TIP;
        }
        return record;
    }

    bool showIcon(DWORD how) {
        NOTIFYICONDATAW record = nativeRecord();
        // Fails while no taskbar runs (early in a log-on); "TaskbarCreated" adds it then.
        return Shell_NotifyIconW(how, &record) != FALSE;
    }

    // The icon's place on screen; when the shell cannot say, a tray cell (two small
    // icons wide) around `pointer`, which is on the icon when it was pressed.
    RECT iconRect(POINT pointer, bool* known = nullptr) const {
        NOTIFYICONIDENTIFIER id{};
        id.cbSize = sizeof id;
        id.hWnd = window;
        id.uID = kTrayIconId;
        RECT rect{};
        const bool found =
            iconWanted && SUCCEEDED(Shell_NotifyIconGetRect(&id, &rect)) && rect.right > rect.left;
        if (known) {
            *known = found;
        }
        if (found) {
            return rect;
        }
        const int half = GetSystemMetrics(SM_CXSMICON);
        return RECT{pointer.x - half, pointer.y - half, pointer.x + half, pointer.y + half};
    }

    RegistrationDialog* builtDialog() {
        if (!dialog && layout) {
            dialog = std::make_unique<RegistrationDialog>(
                *layout, RegistrationDialog::Hooks{
                             [this](DialogButton button) { owner.dialogButtonPressed(button); },
                             [this] {
                                 // The program's one window: closing it ends the program, taken
                                 // like any close request, after a handler that may be running.
                                 Application* app = owner.application();
                                 if (app && !app->terminated()) {
                                     app->requestClose(Application::CloseSource::User);
                                 }
                             }});
        }
        return dialog.get();
    }

    // The loop's share of one message: the dialog's keyboard navigation first.
    void dispatch(MSG& msg) {
        if (dialog && dialog->preTranslate(&msg)) {
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
};

Win32Backend::Win32Backend() : d(std::make_unique<Impl>(*this)) {
    d->balloonWait = Impl::balloonWaitMilliseconds();
    // The common controls wait for the form (common_controls.h): a start ends at the icon.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &Impl::windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kTrayWindowClass;
    // Registered once per process; a second backend (tests make several) finds it.
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        win32::throwLastError("RegisterClassExW PlaudexTray");
    }
    // A hidden top-level window, not a message-only one: "TaskbarCreated" and the
    // session's end are sent to top-level windows only.
    d->window = CreateWindowExW(WS_EX_TOOLWINDOW, kTrayWindowClass, L"plaudex", WS_POPUP, 0, 0, 0,
                                0, nullptr, nullptr, GetModuleHandleW(nullptr), d.get());
    if (!d->window) {
        win32::throwLastError("CreateWindowExW PlaudexTray");
    }
    d->taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    // An elevated copy would otherwise never hear it from a normal Explorer.
    ChangeWindowMessageFilterEx(d->window, d->taskbarCreated, MSGFLT_ALLOW, nullptr);
}

Win32Backend::~Win32Backend() {
    // The pipe posts to the window: it ends first.
    d->requests.reset();
    if (d->iconWanted) {
        NOTIFYICONDATAW record = d->nativeRecord();
        Shell_NotifyIconW(NIM_DELETE, &record);
    }
    d->dialog.reset();
    DestroyWindow(d->window);
}

void Win32Backend::run() {
    // A quit that came before the loop started (a close during start-up) still holds.
    if (d->quitRequested) {
        return;
    }
    MSG msg{};
    for (;;) {
        // The pipe of other processes is waited on beside the messages: no thread of its
        // own, and no wake-up while nothing happens.
        std::vector<HANDLE> pipes;
        if (d->requests) {
            for (void* handle : d->requests->waitHandles()) {
                pipes.push_back(static_cast<HANDLE>(handle));
            }
        }
        const auto handles = static_cast<DWORD>(pipes.size());
        const DWORD which = MsgWaitForMultipleObjectsEx(
            handles, handles ? pipes.data() : nullptr,
            handles ? d->requests->waitMilliseconds() : INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (handles && (which < WAIT_OBJECT_0 + handles || which == WAIT_TIMEOUT)) {
            d->requests->service();
            continue;
        }
        if (which == WAIT_FAILED) {
            win32::throwLastError("MsgWaitForMultipleObjectsEx");
        }
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                return;
            }
            d->dispatch(msg);
        }
    }
}

void Win32Backend::quit() {
    d->quitRequested = true;
    PostQuitMessage(0);
}

void Win32Backend::watchRequests(const std::string& name) {
    d->requests = std::make_unique<RequestPipe>(name, d->window, kRequest, kServiceRequests);
}

int Win32Backend::callLater(int milliseconds, std::function<void()> task) {
    const UINT_PTR id = d->nextTimer++;
    if (SetTimer(d->window, id, static_cast<UINT>(std::max(milliseconds, 0)), nullptr) == 0) {
        win32::throwLastError("SetTimer");
    }
    d->later.emplace(id, std::move(task));
    return static_cast<int>(id);
}

void Win32Backend::cancelLater(int timer) {
    if (timer <= 0) {
        return;
    }
    const auto id = static_cast<UINT_PTR>(timer);
    if (d->later.erase(id) > 0) {
        KillTimer(d->window, id);
    }
}

void Win32Backend::processMessages() {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Left for the loop that owns it.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        d->dispatch(msg);
    }
}

void Win32Backend::post(std::function<void()> task) {
    auto posted = std::make_unique<std::function<void()>>(std::move(task));
    if (PostMessageW(d->window, kRunPosted, 0, reinterpret_cast<LPARAM>(posted.get()))) {
        posted.release();  // the window procedure deletes it
    }
}

BoxAnswer Win32Backend::showMessageBox(const MessageBoxRequest& request) {
    // A request waits for the box to go: it is read meanwhile.
    const RequestPipe::ModalWatch watch(d->requests.get());
    return showWin32MessageBox(nullptr, request);
}

MenuItem* Win32Backend::popupMenu(PopupMenu& menu, ScreenPoint at) {
    NativeMenu shown(menu.items());
    const POINT pointer{at.x, at.y};
    TPMPARAMS params{};
    params.cbSize = sizeof params;
    params.rcExclude = d->iconRect(pointer);
    const MenuPlacement place = placeBeside(params.rcExclude, pointer);
    // Foreground first and WM_NULL after: otherwise a click elsewhere does not close
    // the menu, and the next one would not open.
    SetForegroundWindow(d->window);
    // A request closes the menu: the menu's loop must see it come.
    const RequestPipe::ModalWatch watch(d->requests.get());
    d->menuOpen = true;
    const UINT command = static_cast<UINT>(TrackPopupMenuEx(
        shown.handle(), place.flags | TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, place.at.x,
        place.at.y, d->window, &params));
    d->menuOpen = false;
    PostMessageW(d->window, WM_NULL, 0, 0);
    if (command == 0) {
        POINT now{};
        GetCursorPos(&now);
        bool known = false;
        const RECT icon = d->iconRect(now, &known);
        d->dismissedOverIcon = known && PtInRect(&icon, now);
        d->menuDismissedOverIconAt = GetTickCount();
    }
    return shown.itemOf(command);
}

void Win32Backend::closePopupMenu() {
    if (d->menuOpen) {
        // Ends the menu loop of this thread, submenus included; nothing is chosen.
        EndMenu();
    }
}

void Win32Backend::cancelModal() {
    closePopupMenu();
    // Message boxes are dialogs of this thread; each answers as Escape would.
    EnumThreadWindows(GetCurrentThreadId(), &answerBoxAsEscape, 0);
}

void Win32Backend::showTrayIcon(const TrayIcon& icon) {
    d->trayIcon = icon;
    d->icon.reset(loadAppIcon(icon.image, static_cast<int>(GetDpiForWindow(d->window)), icon.face));
    d->showIcon(d->iconWanted ? NIM_MODIFY : NIM_ADD);
    d->iconWanted = true;
}

void Win32Backend::updateTrayIcon(const TrayIcon& icon) {
    d->trayIcon = icon;
    // Made before the old one goes: a failure leaves the icon as it was.
    win32::UniqueIcon picture(
        loadAppIcon(icon.image, static_cast<int>(GetDpiForWindow(d->window)), icon.face));
    d->icon = std::move(picture);
    if (d->iconWanted) {
        d->showIcon(NIM_MODIFY);
    }
}

void Win32Backend::hideTrayIcon() {
    if (d->iconWanted) {
        d->showIcon(NIM_DELETE);
        d->iconWanted = false;
    }
    // Balloons come from the icon: with it go the one up and those waiting.
    d->noticesWaiting.clear();
    d->balloonUp.reset();
    cancelLater(d->balloonGoneTimer);
    d->balloonGoneTimer = -1;
}

void Win32Backend::showYourself() {
    d->showYourself();
}

ScreenPoint Win32Backend::cursorPos() {
    POINT pos{};
    GetCursorPos(&pos);
    return {pos.x, pos.y};
}

void Win32Backend::takeForeground() {
    // The hidden window stands for the dialog while the dialog is hidden; it must be in
    // the foreground for the popup menu to close on a click elsewhere.
    if (d->dialog && d->dialog->visible()) {
        SetForegroundWindow(d->dialog->window());
    } else {
        SetForegroundWindow(d->window);
    }
}

void Win32Backend::setDialogLayout(const DialogLayout& layout) {
    d->dialog.reset();
    d->layout.reset();
    if (!layout.controls.empty()) {
        d->layout = layout;
    }
}

RegistrationDialog* Win32Backend::dialog() {
    return d->builtDialog();
}

void Win32Backend::showDialog(const RegistrationFields& fields, const std::string& focus) {
    if (RegistrationDialog* shown = d->builtDialog()) {
        shown->show(fields, focus);
    }
}

RegistrationFields Win32Backend::readDialog() {
    RegistrationDialog* shown = d->builtDialog();
    return shown ? shown->read() : RegistrationFields{};
}

void Win32Backend::hideDialog() {
    if (d->dialog) {
        d->dialog->hide();
    }
}

void Win32Backend::openDocument(const std::string& path) {
    // The program registered for the file's type; the result is not the program's
    // business, as with the shell call it stands for.
    const std::wstring file = toWide(path);
    ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void Win32Backend::setTrayTooltip(const std::string& text) {
    d->tip = toWide(text);
    if (d->iconWanted) {
        d->showIcon(NIM_MODIFY);
    }
}

std::size_t Win32Backend::trayTooltipLimit() const {
    return std::size(NOTIFYICONDATAW{}.szTip) - 1;
}

void Win32Backend::showNotice(const Notice& notice) {
    if (!d->iconWanted) {
        // A balloon comes from the icon: none without it.
        PostMessageW(d->window, kDeliverNoticeNotShown, static_cast<WPARAM>(notice.id), 0);
        return;
    }
    // The same notice again replaces its own balloon, or its place in the queue.
    if (!d->balloonUp || d->balloonUp->id == notice.id) {
        if (!d->showBalloon(notice)) {
            d->balloonGone();
        }
        return;
    }
    const auto waiting =
        std::find_if(d->noticesWaiting.begin(), d->noticesWaiting.end(),
                     [&notice](const Notice& queued) { return queued.id == notice.id; });
    if (waiting != d->noticesWaiting.end()) {
        *waiting = notice;
    } else {
        d->noticesWaiting.push_back(notice);
    }
}

void Win32Backend::watchWallClock(std::function<void()> changed) {
    d->wallClockChanged = std::move(changed);
}

void Win32Backend::withdrawNotice(int id) {
    d->noticesWaiting.erase(std::remove_if(d->noticesWaiting.begin(), d->noticesWaiting.end(),
                                           [id](const Notice& queued) { return queued.id == id; }),
                            d->noticesWaiting.end());
    if (!d->balloonUp || d->balloonUp->id != id || !d->iconWanted) {
        return;
    }
    d->takeBalloonDown();
    d->balloonGone();
}

void Win32Backend::setBalloonWait(int milliseconds) {
    d->balloonWait = milliseconds;
}

std::wstring Win32Backend::trayTip() const {
    return d->nativeRecord().szTip;
}

int Win32Backend::noticeShowing() const {
    return d->balloonUp ? d->balloonUp->id : -1;
}

std::size_t Win32Backend::noticesWaiting() const {
    return d->noticesWaiting.size();
}

unsigned Win32Backend::trayCallbackMessage() const {
    return kTrayCallback;
}

HWND Win32Backend::trayWindow() const {
    return d->window;
}

std::vector<std::uint32_t> Win32Backend::trayIconPixels() const {
    int side = 0;
    return d->icon ? iconPixels(d->icon.get(), side) : std::vector<std::uint32_t>();
}

int Win32Backend::trayIconSize() const {
    ICONINFO info{};
    if (!d->icon || !GetIconInfo(d->icon.get(), &info)) {
        return 0;
    }
    BITMAP bitmap{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor) {
        DeleteObject(info.hbmColor);
    }
    DeleteObject(info.hbmMask);
    return bitmap.bmWidth;
}
