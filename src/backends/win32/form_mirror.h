#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TControl;
class TEdit;
class TForm;
class TWinControl;
struct HWND__;
struct HFONT__;
struct tagRECT;

// The on-screen twin of one model form: a fixed top-level window with one native
// control per model control, placed at the layout's pixels (scaled to the screen)
// and created in tab order, so the dialog manager's Tab follows the model's. The
// model keeps every property; sync copies them onto the controls, and what the user
// does goes back to the model through the application's guard. Containers (group
// boxes, panels) are siblings of their contents, as in any dialog: a group box
// does not pass its children's notifications on.
class FormMirror {
public:
    explicit FormMirror(TForm& form);
    ~FormMirror();
    FormMirror(const FormMirror&) = delete;
    FormMirror& operator=(const FormMirror&) = delete;

    HWND__* window() const { return m_window; }
    // The native control that shows `control`; nullptr for one not shown by its own.
    HWND__* handleFor(const TControl& control) const;
    // The window of the controls' tips; nullptr while no control has a hint.
    HWND__* tipWindow() const { return m_tips; }

    void sync(const TControl& control);
    void show();
    void hide();
    void focus(const TWinControl& control);

    // Hands the text of every edit with arrows to the model under the arrows' rule:
    // a whole number in range moves the position, anything else falls back to it.
    // Runs whenever such an edit's editing ends and before any button's command, so
    // a command reads what the edits show however it was started.
    void commitNumberEdits();

    // The message loop's part: Tab, Enter, Alt+letter and the arrows of the form.
    bool preTranslate(void* msg);

    // The DPI the form is laid out for. A change (WM_DPICHANGED) places every control
    // and the font again from the layout's pixels at 96 DPI, and sizes the window at
    // `suggested`'s corner (where it is, when null).
    int dpi() const;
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
    void create(TControl& control, int originX, int originY, bool firstOfGroup);
    void createChildren(const TWinControl& parent, int originX, int originY);
    int scaled(int pixels) const;
    tagRECT scaled(const tagRECT& layout) const;
    void commitNumberEdit(TEdit& edit);
    Native* nativeOf(const TControl& control) const;
    // What names an edit or the memo to a screen reader: its accessible name, else the
    // text of the label that names it.
    std::string spokenNameOf(const TControl& control) const;
    // Gives the control and its arrows the tip of its hint, or updates it.
    void addTip(Native& native);

    TForm& m_form;
    HWND__* m_window = nullptr;
    HWND__* m_tips = nullptr;
    HFONT__* m_font = nullptr;
    int m_dpi = 96;
    std::vector<std::unique_ptr<Native>> m_natives;
    std::unordered_map<const TControl*, Native*> m_byControl;
    // Set while the model's state is copied onto controls: the notifications this
    // causes are not user input.
    bool m_syncing = false;
};
