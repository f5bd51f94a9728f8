#include <gtest/gtest.h>

#include "backends/win32/form_mirror.h"
#include "backends/win32/win32_backend.h"
#include "widgets/application.h"
#include "widgets/controls.h"
#include "widgets/forms.h"

// After the program's headers: windows.h defines macros that would rewrite their names.
#include "backends/win32/win32_handles.h"

// The registration form's mirror when its screen changes scale: every control and the
// font are laid out again from the layout's pixels at 96 DPI, whatever scale it had.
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
    TApplication application(backend);
    TForm form("Form1", 300, 200, "1 : ");
    form.setFont({"", 12, ""});
    backend.formCreated(form);
    auto* panel = form.add<TPanel>("buttonPanel", TRect{10, 10, 280, 100}, TBevelCut::bvNone,
                                   TBevelCut::bvLowered);
    auto* edit = panel->add<TEdit>("pointsPerCountEdit", TRect{20, 30, 40, 21}, "5");
    panel->add<TUpDown>("pointsPerCountSpin", TRect{60, 30, 16, 21}, edit, 1, 10, 5);
    auto* ok = form.add<TButton>("okButton", TRect{200, 160, 75, 25}, "OK", true);

    HWND window = backend.formWindow(form);
    ASSERT_NE(window, nullptr);
    const FormMirror& mirror = *backend.formMirror(form);

    const int dpis[] = {144, 192, 96, 120};
    for (const int dpi : dpis) {
        SCOPED_TRACE(dpi);
        RECT suggested{100, 50, 100 + 1, 50 + 1};  // the corner is Windows' choice
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        EXPECT_EQ(mirror.dpi(), dpi);
        const auto px = [dpi](int layout) { return MulDiv(layout, dpi, 96); };

        RECT client{};
        GetClientRect(window, &client);
        EXPECT_EQ(client.right, px(300));
        EXPECT_EQ(client.bottom, px(200));
        RECT outer{};
        GetWindowRect(window, &outer);
        EXPECT_EQ(outer.left, 100);
        EXPECT_EQ(outer.top, 50);

        // In the panel at (10, 10): the edit at (30, 40), its arrows beside it.
        const RECT e = clientRectOf(mirror.handleFor(*edit));
        EXPECT_EQ(e.left, px(30));
        EXPECT_EQ(e.top, px(40));
        EXPECT_EQ(e.right, px(70));
        const RECT arrows = clientRectOf(mirror.handleFor(*edit->upDown()));
        EXPECT_EQ(arrows.left, px(70));
        EXPECT_EQ(arrows.right, px(86));
        const RECT b = clientRectOf(mirror.handleFor(*ok));
        EXPECT_EQ(b.left, px(200));
        EXPECT_EQ(b.bottom, px(185));

        EXPECT_EQ(fontHeight(mirror.handleFor(*edit)), px(12));
        EXPECT_EQ(fontHeight(mirror.handleFor(*ok)), px(12));
    }
}
