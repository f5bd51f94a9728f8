#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "backends/win32/registration_dialog.h"
#include "backends/win32/win32_backend.h"
#include "backends/win32/win32_handles.h"
#include "base/language.h"
#include "base/wide_text.h"
#include "support/form_tab_order.h"
#include "ui/registration_layout.h"
#include "widgets/application.h"

// After windows.h, which comes the project's way through win32_handles.h.
#include <oleacc.h>

// What a screen reader gets of the registration dialog through Microsoft Active
// Accessibility (UI Automation reads native controls through it): an edit is named by the
// static text just before it in z-order, as Windows' own proxy (and Wine's) looks it up.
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

// The program's dialog in English, the language its names are checked in here.
class FormAccessibilityWin32 : public ::testing::Test {
protected:
    FormAccessibilityWin32() {
        MSG left;  // an earlier test's quit message
        while (PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE)) {
        }
        SetLanguage(Language::English);
        backend.setDialogLayout(RegistrationLayout());
        SetLanguage(Language::Japanese);
        dialog = backend.dialog();
        window = dialog->window();
    }

    HWND handle(const char* name) { return dialog->handleOf(name); }

    Win32Backend backend;
    Application application{backend};
    RegistrationDialog* dialog = nullptr;
    HWND window = nullptr;
};

TEST_F(FormAccessibilityWin32, EveryFieldIsNamedForWhatItHolds) {
    ASSERT_NE(window, nullptr);
    struct Row {
        const char* control;
        const char* name;
    };
    const Row rows[] = {
        {"nameEdit", "Action name"},
        {"pointsPerCountEdit", "Points per count"},
        {"goalMessageEdit", "Goal message"},
        {"goalEdit", "Goal"},
        {"lastCountEdit", "Last count"},
        {"pointsNowEdit", "Points now"},
        {"versionMemo", "Version"},
        {"reminderTimeEdit", "Reminder times (HH:MM, several separated by commas)"},
        {"okButton", "OK"},  // a button by its caption
        // A check box by its caption too: the day as the form shows it.
        {"reminderMondayCheck", "Mon"},
        {"reminderSundayCheck", "Sun"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        ASSERT_NE(handle(row.control), nullptr);
        EXPECT_EQ(accessibleName(handle(row.control)), row.name);
    }
}

TEST_F(FormAccessibilityWin32, LabelsAreStaticTextThatSaysWhatTheyLabel) {
    for (const char* label : {"actionLabel", "messageLabel"}) {
        SCOPED_TRACE(label);
        HWND hwnd = handle(label);
        ASSERT_NE(hwnd, nullptr);
        EXPECT_EQ(classOf(hwnd), L"Static");
        EXPECT_TRUE(GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE);
    }
    EXPECT_EQ(accessibleName(handle("actionLabel")), "Action");
    EXPECT_EQ(accessibleName(handle("messageLabel")), "Message");
    EXPECT_EQ(classOf(handle("nameEdit")), L"Edit");
}

// The names' windows are never tab stops: Tab walks the table's order, entering each
// group of choices at its checked one, and round again.
TEST_F(FormAccessibilityWin32, TabOrderIsTheTables) {
    ShowWindow(window, SW_SHOW);
    std::vector<std::string> expected = FormTabOrder();
    expected.push_back(expected.front());
    std::vector<HWND> wanted;
    for (const std::string& name : expected) {
        wanted.push_back(handle(name.c_str()));
    }
    std::vector<HWND> visited;
    HWND at = wanted.front();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        visited.push_back(at);
        at = GetNextDlgTabItem(window, at, FALSE);
    }
    EXPECT_EQ(visited, wanted);
    ShowWindow(window, SW_HIDE);
}

// The two numbers without a label on screen, and the reminder's time, tell a sighted
// newcomer what they are.
TEST_F(FormAccessibilityWin32, TheNumbersShowTheirNameAsATip) {
    HWND tips = dialog->tipWindow();
    ASSERT_NE(tips, nullptr);
    // Each number's edit and its arrows, and the time.
    EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 5);
    EXPECT_EQ(tipOf(tips, window, handle("pointsPerCountEdit")), "Points per count");
    EXPECT_EQ(tipOf(tips, window, dialog->arrowsOf("pointsPerCountEdit")), "Points per count");
    EXPECT_EQ(tipOf(tips, window, handle("reminderTimeEdit")),
              "Reminder times (HH:MM, several separated by commas)");
}

}  // namespace
