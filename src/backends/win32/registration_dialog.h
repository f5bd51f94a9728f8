#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "widgets/registration_dialog.h"

struct HWND__;
struct HFONT__;
struct tagRECT;

// The registration form as a native window, built from the layout table: a fixed
// top-level window with one native control per row, placed at the table's pixels (scaled
// to the screen) and made in the table's tab order, so the dialog manager's Tab follows it.
// Groups and panels are siblings of their contents, as in any dialog: a group box does
// not pass its children's notifications on. What the person types and checks stays in
// the controls until the program reads it; only the buttons and a close are told at once.
class RegistrationDialog {
public:
    struct Hooks {
        // A button was pressed (a click, its accelerator, Enter).
        std::function<void(DialogButton button)> pressed;
        // Windows asks the window to close; the program decides, after this returns.
        std::function<void()> closeAsked;
    };
    RegistrationDialog(const DialogLayout& layout, Hooks hooks);
    ~RegistrationDialog();
    RegistrationDialog(const RegistrationDialog&) = delete;
    RegistrationDialog& operator=(const RegistrationDialog&) = delete;

    HWND__* window() const { return m_window; }
    // The native control of the layout's row `name` (a number's edit), or its arrows.
    HWND__* handleOf(const std::string& name) const;
    HWND__* arrowsOf(const std::string& name) const;
    // The window of the controls' tips; nullptr while no control has one.
    HWND__* tipWindow() const { return m_tips; }

    void show(const RegistrationFields& fields, const std::string& focus);
    RegistrationFields read();
    void hide();
    bool visible() const;

    // The message loop's part: Tab, Enter, Alt+letter and the arrows of the dialog.
    bool preTranslate(void* msg);

    // The DPI the dialog is laid out for. A change (WM_DPICHANGED) places every control
    // and the font again from the layout's pixels at 96 DPI, and sizes the window at
    // `suggested`'s corner (where it is, when null).
    int dpi() const { return m_dpi; }
    void rescale(int dpi, const tagRECT* suggested);

private:
    struct Native;
    class WindowClass;

    static std::intptr_t __stdcall windowProc(HWND__* hwnd, unsigned message, std::uintptr_t wParam,
                                              std::intptr_t lParam);
    static std::intptr_t __stdcall editProc(HWND__* hwnd, unsigned message, std::uintptr_t wParam,
                                            std::intptr_t lParam, std::uintptr_t id,
                                            std::uintptr_t data);
    std::intptr_t handle(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    void onCommand(unsigned id, unsigned code);
    void onPaint();
    void create(const DialogControl& control);
    void fill(const RegistrationFields& fields);
    // Checks choice `native` and unchecks the others of its group.
    void choose(const Native& native);
    int scaled(int pixels) const;
    tagRECT scaled(const tagRECT& layout) const;
    // Takes what a number's edit shows under the arrows' rule: a whole number in range
    // counts, anything else falls back to the last that counted, which the edit shows
    // again. Runs whenever such an edit's editing ends and before any button's command.
    void endNumberEdit(Native& native);
    void endNumberEdits();
    Native* nativeOf(const std::string& name) const;
    Native* nativeOf(HWND__* hwnd) const;
    // What names an edit or the memo to a screen reader: its spoken name, else the text
    // of the label that names it.
    std::string spokenNameOf(const DialogControl& control) const;
    void addTip(Native& native);

    DialogLayout m_layout;
    Hooks m_hooks;
    HWND__* m_window = nullptr;
    HWND__* m_tips = nullptr;
    HFONT__* m_font = nullptr;
    int m_dpi = 96;
    std::vector<std::unique_ptr<Native>> m_natives;
    RegistrationFields m_shown;
    // Set while the fields are put into the controls: the notifications this causes are
    // not the person's.
    bool m_filling = false;
};
