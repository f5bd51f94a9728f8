#include <gtest/gtest.h>

#include "backends/win32/registration_dialog.h"
#include "backends/win32/win32_backend.h"
#include "backends/win32/win32_handles.h"
#include "ui/registration_layout.h"
#include "widgets/application.h"

// The registration dialog when its screen changes scale: every control and the font are
// laid out again from the layout's pixels at 96 DPI, whatever scale it had.
namespace {

RECT clientRectOf(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

int fontHeight(HWND control) {
    auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    LOGFONTW logFont{};
    GetObjectW(font, sizeof logFont, &logFont);
    return -logFont.lfHeight;
}

}  // namespace

TEST(FormDpiWin32, EveryControlAndTheFontFollowTheNewDpi) {
    MSG left;  // an earlier test's quit message
    while (PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE)) {
    }
    Win32Backend backend;
    Application application(backend);
    backend.setDialogLayout(RegistrationLayout());
    RegistrationDialog& dialog = *backend.dialog();
    HWND window = dialog.window();
    ASSERT_NE(window, nullptr);

    const int dpis[] = {144, 192, 96, 120};
    for (const int dpi : dpis) {
        SCOPED_TRACE(dpi);
        RECT suggested{100, 50, 100 + 1, 50 + 1};  // the corner is Windows' choice
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        EXPECT_EQ(dialog.dpi(), dpi);
        const auto px = [dpi](int layout) { return MulDiv(layout, dpi, 96); };

        RECT client{};
        GetClientRect(window, &client);
        EXPECT_EQ(client.right, px(600));
        EXPECT_EQ(client.bottom, px(256));
        RECT outer{};
        GetWindowRect(window, &outer);
        EXPECT_EQ(outer.left, 100);
        EXPECT_EQ(outer.top, 50);

        // In the action's group at (8, 8): the edit at (528, 24), its arrows beside it.
        const RECT e = clientRectOf(dialog.handleOf("pointsPerCountEdit"));
        EXPECT_EQ(e.left, px(528));
        EXPECT_EQ(e.top, px(24));
        EXPECT_EQ(e.right, px(568));
        const RECT arrows = clientRectOf(dialog.arrowsOf("pointsPerCountEdit"));
        EXPECT_EQ(arrows.left, px(568));
        EXPECT_EQ(arrows.right, px(584));
        // In the buttons' panel at (360, 136).
        const RECT b = clientRectOf(dialog.handleOf("okButton"));
        EXPECT_EQ(b.left, px(536));
        EXPECT_EQ(b.bottom, px(168));

        EXPECT_EQ(fontHeight(dialog.handleOf("pointsPerCountEdit")), px(12));
        EXPECT_EQ(fontHeight(dialog.handleOf("okButton")), px(12));
    }
}
