#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

class QDialog;
class QWidget;
class TControl;
class TForm;
class TWinControl;

// The on-screen twin of one model form: a fixed, non-modal dialog with one widget per
// control. The model keeps every property; this class copies them onto the widgets
// (sync) and hands what the user does back to the model, always through the
// application's guard. An edit with attached arrows becomes one spin box that stands
// for both model controls.
class FormMirror {
public:
    explicit FormMirror(TForm& form);
    ~FormMirror();
    FormMirror(const FormMirror&) = delete;
    FormMirror& operator=(const FormMirror&) = delete;

    QDialog* window() const;
    // The widget that shows `control`; nullptr for controls of another form.
    QWidget* widgetFor(const TControl& control) const;

    // Copies the model's state of `control` onto its widget, touching only what
    // differs so that no signal echoes back into the model.
    void sync(const TControl& control);
    void show();
    void hide();
    void focus(const TWinControl& control);

private:
    class Window;
    class KeyFilter;

    void build(TWinControl& parent, QWidget* parentWidget);
    QWidget* create(TControl& control, QWidget* parent);
    void applyTabOrder();
    // Hands every spin box's typed text to the model as if its edit had ended.
    void flushSpinBoxes();
    void collectTabChain(const TWinControl& parent, std::vector<QWidget*>& chain) const;

    TForm& m_form;
    std::unique_ptr<Window> m_window;
    std::unordered_map<const TControl*, QWidget*> m_widgets;
    std::vector<std::unique_ptr<KeyFilter>> m_filters;
    // Set while the model's state is being copied onto widgets: the change signals
    // that this causes are not user input.
    bool m_syncing = false;
};
