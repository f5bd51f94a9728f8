#include <gtest/gtest.h>

#include "backends/win32/win32_backend.h"
#include "backends/win32/win32_handles.h"
#include "widgets/application.h"

// The taskbar's screen changes scale: the icon is loaded again at the small-icon size
// Windows gives for the new DPI (the test carries the program's icon resource).
TEST(TrayIconDpiWin32, TheIconTakesTheSmallIconSizeOfTheNewDpi) {
    MSG left;  // an earlier test's quit message
    while (PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE)) {
    }
    Win32Backend backend;
    Application application(backend);
    backend.showTrayIcon({"Plaudex", "MAINICON", IconFace{}});
    EXPECT_GT(backend.trayIconSize(), 0);

    int previous = 0;
    for (const int dpi : {96, 144, 192}) {
        SCOPED_TRACE(dpi);
        RECT suggested{0, 0, 0, 0};
        SendMessageW(backend.trayWindow(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        const int size = backend.trayIconSize();
        EXPECT_EQ(size, GetSystemMetricsForDpi(SM_CXSMICON, static_cast<UINT>(dpi)));
        EXPECT_GT(size, previous);
        previous = size;
    }
    backend.hideTrayIcon();
}
