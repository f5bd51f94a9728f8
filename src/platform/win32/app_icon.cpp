#include "platform/win32/app_icon.h"

#include "platform/win32/win32_handles.h"

HICON__* loadAppIcon(const std::string& name) {
    if (name != "MAINICON") {
        return nullptr;
    }
    // The resource holds 16 to 256 pixels; Windows picks the size nearest to the
    // tray's, which grows with the screen's scale.
    const int width = GetSystemMetrics(SM_CXSMICON);
    const int height = GetSystemMetrics(SM_CYSMICON);
    HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, width, height,
                             LR_DEFAULTCOLOR);
    if (!icon) {
        win32::throwLastError("LoadImageW MAINICON");
    }
    return static_cast<HICON>(icon);
}
