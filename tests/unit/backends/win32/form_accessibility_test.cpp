#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "backends/win32/form_mirror.h"
#include "backends/win32/win32_backend.h"
#include "base/wide_text.h"
#include "widgets/application.h"
#include "widgets/controls.h"
#include "widgets/forms.h"

// After the program's headers: windows.h defines macros that would rewrite their names.
#include "backends/win32/win32_handles.h"

// After windows.h, which comes the project's way through win32_handles.h.
#include <oleacc.h>

// What a screen reader gets of the form through Microsoft Active Accessibility (UI
// Automation reads native controls through it): an edit is named by the static text
// just before it in z-order, as Windows' own proxy (and Wine's) looks it up.
namespace {

// The name MSAA gives the control, "" when it has none.
std::string accessibleName(HWND hwnd) {
    IAccessible* accessible = nullptr;
    const HRESULT made =
        AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                   reinterpret_cast<void**>(&accessible));
    if (FAILED(made) || !accessible) {
        ADD_FAILURE() << "no accessible object: " << std::hex << made;
        return {};
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    const HRESULT result = accessible->get_accName(self, &name);
    accessible->Release();
    std::string text;
    if (result == S_OK && name) {
        text = fromWide(std::wstring_view(name, SysStringLen(name)));
    }
    SysFreeString(name);
    return text;
}

std::wstring classOf(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

std::string tipOf(HWND tips, HWND owner, HWND tool) {
    wchar_t text[256] = {};
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    info.hwnd = owner;
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    info.lpszText = text;
    SendMessageW(tips, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&info));
    return fromWide(text);
}

class FormAccessibilityWin32 : public ::testing::Test {
protected:
    FormAccessibilityWin32() {
        MSG left;  // an earlier test's quit message
        while (PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE)) {
        }
        form.setFont({"", 12, ""});
        backend.formCreated(form);
        group = form.add<TGroupBox>("group", TRect{8, 8, 584, 72}, "Plaudex");
        group->setTabOrder(1);
        actionLabel = group->add<TEdit>("actionLabel", TRect{8, 18, 56, 18}, "Action");
        actionLabel->setTabStop(false);
        actionLabel->setTabOrder(5);
        name = group->add<TEdit>("name", TRect{72, 16, 440, 20});
        name->setTabOrder(0);
        name->setAccessibleName("Action name");
        actionLabel->setLabelFor(name);
        point = group->add<TEdit>("point", TRect{520, 16, 40, 20}, "1");
        point->setTabOrder(1);
        point->setAccessibleName("Points per count");
        point->setHint("Points per count");
        group->add<TUpDown>("pointArrows", TRect{560, 16, 16, 20}, point, 1, 10, 1)->setTabOrder(4);
        messageLabel = group->add<TEdit>("messageLabel", TRect{8, 42, 56, 18}, "Message");
        messageLabel->setTabStop(false);
        messageLabel->setTabOrder(6);
        // No name of its own: its label's text names it.
        message = group->add<TEdit>("message", TRect{72, 40, 440, 20});
        message->setTabOrder(2);
        messageLabel->setLabelFor(message);

        cycle = form.add<TGroupBox>("cycle", TRect{8, 88, 280, 40}, "Cycle");
        cycle->setTabOrder(0);
        none = cycle->add<TRadioButton>("none", TRect{8, 16, 60, 17}, "None");
        daily = cycle->add<TRadioButton>("daily", TRect{76, 16, 60, 17}, "Daily");
        none->setTabOrder(0);
        daily->setTabOrder(1);
        none->setChecked(true);
        // Right after the radio buttons: neither names it.
        status = form.add<TEdit>("status", TRect{300, 100, 40, 20});
        status->setReadOnly(true);
        status->setTabStop(false);
        status->setTabOrder(2);
        memo = form.add<TMemo>("memo", TRect{312, 130, 88, 36});
        memo->setTabStop(false);
        memo->setTabOrder(3);
        memo->setAccessibleName("Version");
        ok = form.add<TButton>("ok", TRect{500, 150, 48, 24}, "&OK", true);
        ok->setTabOrder(4);
        hidden = form.add<TEdit>("hidden", TRect{0, 0, 0, 0}, "3");
        hidden->setTabStop(false);
        hidden->setTabOrder(5);

        window = backend.formWindow(form);
        mirror = backend.formMirror(form);
    }

    HWND handle(const TControl* control) { return mirror->handleFor(*control); }

    Win32Backend backend;
    TApplication application{backend};
    TForm form{"Form1", 600, 184, "0 : "};
    TGroupBox* group;
    TEdit* actionLabel;
    TEdit* name;
    TEdit* point;
    TEdit* messageLabel;
    TEdit* message;
    TGroupBox* cycle;
    TRadioButton* none;
    TRadioButton* daily;
    TEdit* status;
    TMemo* memo;
    TButton* ok;
    TEdit* hidden;
    HWND window = nullptr;
    const FormMirror* mirror = nullptr;
};

TEST_F(FormAccessibilityWin32, EveryEditIsNamedForWhatItHolds) {
    ASSERT_NE(window, nullptr);
    struct Row {
        const TControl* control;
        const char* name;
    };
    const Row rows[] = {
        {name, "Action name"}, {point, "Points per count"},
        {message, "Message"},               // by its label
        {status, ""},                       // not by a label before it
        {memo, "Version"},     {ok, "OK"},  // a button by its caption
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control->name());
        ASSERT_NE(handle(row.control), nullptr);
        EXPECT_EQ(accessibleName(handle(row.control)), row.name);
    }
    name->setAccessibleName("Renamed");
    EXPECT_EQ(accessibleName(handle(name)), "Renamed");
}

TEST_F(FormAccessibilityWin32, LabelsAreStaticTextAndTheHiddenFieldHasNoWindow) {
    for (const TEdit* label : {actionLabel, messageLabel}) {
        SCOPED_TRACE(label->name());
        HWND hwnd = handle(label);
        ASSERT_NE(hwnd, nullptr);
        EXPECT_EQ(classOf(hwnd), L"Static");
        EXPECT_TRUE(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE);
        EXPECT_EQ(accessibleName(hwnd), label->text());
    }
    EXPECT_EQ(classOf(handle(name)), L"Edit");

    EXPECT_EQ(handle(hidden), nullptr);
    hidden->setText("4");
    form.focusControl(hidden);
    EXPECT_EQ(hidden->text(), "4");
    // No window of the form holds it, shown or not.
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t text[16] = {};
        GetWindowTextW(child, text, 16);
        EXPECT_NE(std::wstring(text), L"4") << fromWide(classOf(child));
    }
}

// The names' windows are never tab stops: Tab walks the model's order as before.
TEST_F(FormAccessibilityWin32, TabOrderIsTheModels) {
    ShowWindow(window, SW_SHOW);
    std::vector<HWND> visited;
    HWND at = handle(none);
    for (int i = 0; i < 7; ++i) {
        visited.push_back(at);
        at = GetNextDlgTabItem(window, at, FALSE);
    }
    // A radio button never checked is still a tab stop, as the model has it; and round
    // again.
    const std::vector<HWND> expected = {handle(none),    handle(daily), handle(name), handle(point),
                                        handle(message), handle(ok),    handle(none)};
    EXPECT_EQ(visited, expected);
    ShowWindow(window, SW_HIDE);
}

// The two numbers without a label on screen tell a sighted newcomer what they are.
TEST_F(FormAccessibilityWin32, TheNumbersShowTheirNameAsATip) {
    HWND tips = mirror->tipWindow();
    ASSERT_NE(tips, nullptr);
    // The edit and its arrows.
    EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 2);
    EXPECT_EQ(tipOf(tips, window, handle(point)), "Points per count");
    EXPECT_EQ(tipOf(tips, window, handle(point->upDown())), "Points per count");
    point->setHint("Points");
    EXPECT_EQ(tipOf(tips, window, handle(point)), "Points");
}

}  // namespace
