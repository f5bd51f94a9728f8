#include "backends/win32/app_icon.h"

#include "backends/win32/win32_handles.h"

HICON__* loadAppIcon(const std::string& name, int dpi) {
    if (name != "MAINICON") {
        return nullptr;
    }
    // The resource holds 16 to 256 pixels; Windows picks the size nearest to the
    // tray's, which grows with the screen's scale. The scale is asked for by name: the
    // plain metrics stay at the scale the program started with.
    const UINT at = static_cast<UINT>(dpi > 0 ? dpi : 96);
    const int width = GetSystemMetricsForDpi(SM_CXSMICON, at);
    const int height = GetSystemMetricsForDpi(SM_CYSMICON, at);
    HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, width, height,
                             LR_DEFAULTCOLOR);
    if (!icon) {
        win32::throwLastError("LoadImageW MAINICON");
    }
    return static_cast<HICON>(icon);
}
