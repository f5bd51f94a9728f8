#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "widgets/registration_dialog.h"

class QDialog;
class QWidget;

// The registration form on Qt widgets, built from the layout table: a fixed, non-modal
// dialog with one widget per row (a number and its arrows are one spin box). What the
// person types and checks stays in the widgets until the program reads it; only the
// buttons and a close from the window manager are told at once.
class RegistrationDialog {
public:
    struct Hooks {
        // A button was pressed (by a click, its accelerator, Enter or a screen reader).
        std::function<void(DialogButton button)> pressed;
        // The window manager asks the window to close. True: let it (the program is
        // ending anyway); false: it stays, the program decides.
        std::function<bool()> closeAsked;
    };
    RegistrationDialog(const DialogLayout& layout, Hooks hooks);
    ~RegistrationDialog();
    RegistrationDialog(const RegistrationDialog&) = delete;
    RegistrationDialog& operator=(const RegistrationDialog&) = delete;

    QDialog* window() const;
    // The widget of the layout's control `name`; nullptr for none.
    QWidget* widget(const std::string& name) const;

    void show(const RegistrationFields& fields, const std::string& focus);
    RegistrationFields read();
    void hide();
    // A form on screen comes to the front, as it would before a menu of ours.
    void raise();

private:
    class Window;
    class KeyFilter;

    QWidget* create(const DialogControl& control, QWidget* parent);
    void fill(const RegistrationFields& fields);
    // Checks choice `name` and unchecks the others of its group.
    void choose(const std::string& name);
    // Ends the edit of every spin box as Enter would: a whole number in range counts,
    // anything else falls back to the last that counted.
    void endNumberEdits();
    void focus(const std::string& name);

    DialogLayout m_layout;
    Hooks m_hooks;
    std::unique_ptr<Window> m_window;
    std::map<std::string, QWidget*> m_widgets;
    std::vector<std::unique_ptr<KeyFilter>> m_filters;
    RegistrationFields m_shown;
};
