// The yardstick for plaudex.exe's start-up and memory: a bare Win32 tray program with
// the same icon, a hidden window, one Shell_NotifyIconW and a message loop.
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

namespace {

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int main() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &windowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BareTray";
    if (!RegisterClassExW(&wc)) {
        return 1;
    }
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, L"BareTray", L"bare", WS_POPUP, 0, 0, 0, 0,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    if (!window) {
        return 1;
    }
    NOTIFYICONDATAW icon{};
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = 1;
    icon.uFlags = NIF_MESSAGE | NIF_ICON;
    icon.uCallbackMessage = WM_APP + 1;
    icon.hIcon = static_cast<HICON>(LoadImageW(wc.hInstance, L"MAINICON", IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    if (!Shell_NotifyIconW(NIM_ADD, &icon)) {
        return 1;
    }
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    Shell_NotifyIconW(NIM_DELETE, &icon);
    DestroyIcon(icon.hIcon);
    return 0;
}
