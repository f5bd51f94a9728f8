#pragma once

#include <memory>
#include <string>
#include <vector>

#include "widgets/component.h"

class TWinControl;
class TUpDown;

struct TRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// A control of the form. Every property change is passed on to the backend, which
// mirrors it on screen; the model stays the one place where the state lives.
class TControl : public TComponent {
public:
    TControl(TWinControl* parent, std::string name, TRect bounds, int tag = 0);

    TWinControl* parent() const { return m_parent; }
    const TRect& bounds() const { return m_bounds; }

    bool visible() const { return m_visible; }
    void setVisible(bool v);
    int tabOrder() const { return m_tabOrder; }
    void setTabOrder(int order) { m_tabOrder = order; }
    bool tabStop() const { return m_tabStop; }
    void setTabStop(bool v) { m_tabStop = v; }
    // Painted in the button-face colour instead of the window colour.
    bool buttonFace() const { return m_buttonFace; }
    void setButtonFace(bool v) { m_buttonFace = v; }
    // Drawn with the usual sunken border (edits, memo).
    bool bordered() const { return m_bordered; }
    void setBordered(bool v) { m_bordered = v; }
    // What a screen reader calls the control when its caption does not say what it
    // holds (an edit, a memo); empty leaves the caption to say it.
    const std::string& accessibleName() const { return m_accessibleName; }
    void setAccessibleName(std::string name);
    // The tip shown while the pointer rests on the control; empty shows none.
    const std::string& hint() const { return m_hint; }
    void setHint(std::string hint);

protected:
    void changed();

private:
    TWinControl* m_parent;
    TRect m_bounds;
    bool m_visible = true;
    int m_tabOrder = -1;
    bool m_tabStop = true;
    bool m_buttonFace = false;
    bool m_bordered = true;
    std::string m_accessibleName;
    std::string m_hint;
};

// A control that holds other controls and owns them.
class TWinControl : public TControl {
public:
    using TControl::TControl;

    template <class T, class... Args>
    T* add(Args&&... args) {
        auto control = std::make_unique<T>(this, std::forward<Args>(args)...);
        T* raw = control.get();
        m_controls.push_back(std::move(control));
        return raw;
    }
    const std::vector<std::unique_ptr<TControl>>& controls() const { return m_controls; }

private:
    std::vector<std::unique_ptr<TControl>> m_controls;
};

class TBevel : public TControl {
public:
    using TControl::TControl;
};

class TGroupBox : public TWinControl {
public:
    TGroupBox(TWinControl* parent, std::string name, TRect bounds, std::string caption);
    const std::string& caption() const { return m_caption; }
    void setCaption(std::string caption);

private:
    std::string m_caption;
};

class TPanel : public TWinControl {
public:
    TPanel(TWinControl* parent, std::string name, TRect bounds, TBevelCut inner, TBevelCut outer);
    TBevelCut bevelInner() const { return m_inner; }
    TBevelCut bevelOuter() const { return m_outer; }

private:
    TBevelCut m_inner;
    TBevelCut m_outer;
};

class TEdit : public TWinControl {
public:
    TEdit(TWinControl* parent, std::string name, TRect bounds, std::string text = {});

    const std::string& text() const { return m_text; }
    void setText(std::string text);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool v) { m_readOnly = v; }
    TUpDown* upDown() const { return m_upDown; }
    // Set on an edit that stands in for a label: it is then the static text that names
    // `control` to a screen reader, and takes no focus.
    TControl* labelFor() const { return m_labelFor; }
    void setLabelFor(TControl* control) { m_labelFor = control; }

    // What the backend calls for each typed character before the edit takes it; a
    // filter that sets the key to '\0' discards it.
    char keyPress(char key);

    TKeyPressEvent OnKeyPress;

private:
    friend class TUpDown;
    std::string m_text;
    bool m_readOnly = false;
    TUpDown* m_upDown = nullptr;
    TControl* m_labelFor = nullptr;
};

// Arrows attached to an edit. The position changes only to a whole number within
// [min, max]; text typed into the edit counts only when it is such a number.
class TUpDown : public TWinControl {
public:
    TUpDown(TWinControl* parent, std::string name, TRect bounds, TEdit* associate, int min, int max,
            int position);

    TEdit* associate() const { return m_associate; }
    int min() const { return m_min; }
    int max() const { return m_max; }
    int position() const { return m_position; }
    // Clamps into the range and shows the position in the attached edit.
    void setPosition(int position);

private:
    friend class TEdit;
    void takeText(const std::string& text);

    TEdit* m_associate;
    int m_min;
    int m_max;
    int m_position;
};

// Exclusive within its parent: checking one unchecks its siblings. Only the checked
// one is a tab stop, so Tab moves from group to group.
class TRadioButton : public TWinControl {
public:
    TRadioButton(TWinControl* parent, std::string name, TRect bounds, std::string caption,
                 int tag = 0);
    const std::string& caption() const { return m_caption; }
    bool checked() const { return m_checked; }
    void setChecked(bool v);

private:
    std::string m_caption;
    bool m_checked = false;
};

class TMemo : public TWinControl {
public:
    TMemo(TWinControl* parent, std::string name, TRect bounds);
    const std::vector<std::string>& lines() const { return m_lines; }
    // Appends `text` as new lines (split at CR LF, LF or CR).
    void appendLines(const std::string& text);
    // The lines joined by LF, as a multi-line editor shows them.
    std::string text() const;

private:
    std::vector<std::string> m_lines;
};

class TButton : public TWinControl {
public:
    TButton(TWinControl* parent, std::string name, TRect bounds, std::string caption,
            bool isDefault = false);
    const std::string& caption() const { return m_caption; }
    bool isDefault() const { return m_default; }
    void Click();

    TNotifyEvent OnClick;

private:
    std::string m_caption;
    bool m_default;
};
