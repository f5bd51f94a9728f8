/*
 * Holds the state of the form's controls and reports changes to the backend through changed().
 * Several setters ignore an equal value, which also stops echoes between linked controls. The
 * closest link is an edit and its up-down: text set on the edit goes to takeText, and a position
 * set in code is written back as text. Radio buttons reach their siblings through the parent's
 * control list.
 */
#include "widgets/controls.h"

#include <algorithm>
#include <charconv>

#include "widgets/application.h"
#include "widgets/backend.h"

TControl::TControl(TWinControl* parent, std::string name, TRect bounds, int tag)
    : TComponent(std::move(name), tag), m_parent(parent), m_bounds(bounds) {}

void TControl::setVisible(bool v) {
    if (m_visible != v) {
        m_visible = v;
        changed();
    }
}

void TControl::setAccessibleName(std::string name) {
    if (m_accessibleName != name) {
        m_accessibleName = std::move(name);
        changed();
    }
}

void TControl::setHint(std::string hint) {
    if (m_hint != hint) {
        m_hint = std::move(hint);
        changed();
    }
}

// With no Application there is no backend to tell: the change stays in the model and is not
// queued.
void TControl::changed() {
    if (Application) {
        Application->backend().controlChanged(*this);
    }
}

TGroupBox::TGroupBox(TWinControl* parent, std::string name, TRect bounds, std::string caption)
    : TWinControl(parent, std::move(name), bounds), m_caption(std::move(caption)) {}

void TGroupBox::setCaption(std::string caption) {
    if (m_caption != caption) {
        m_caption = std::move(caption);
        changed();
    }
}

TPanel::TPanel(TWinControl* parent, std::string name, TRect bounds, TBevelCut inner,
               TBevelCut outer)
    : TWinControl(parent, std::move(name), bounds), m_inner(inner), m_outer(outer) {}

TEdit::TEdit(TWinControl* parent, std::string name, TRect bounds, std::string text)
    : TWinControl(parent, std::move(name), bounds), m_text(std::move(text)) {}

void TEdit::setText(std::string text) {
    if (m_text == text) {
        return;
    }
    m_text = std::move(text);
    changed();
    if (m_upDown) {
        m_upDown->takeText(m_text);
    }
}

// The handler gets `key` by reference, so what it leaves there is what the caller receives.
char TEdit::keyPress(char key) {
    if (OnKeyPress) {
        OnKeyPress(this, key);
    }
    return key;
}

TUpDown::TUpDown(TWinControl* parent, std::string name, TRect bounds, TEdit* associate, int min,
                 int max, int position)
    : TWinControl(parent, std::move(name), bounds),
      m_associate(associate),
      m_min(min),
      m_max(max),
      m_position(position) {
    // Linked before the text is set, so setText already calls takeText, which finds the position
    // unchanged and stops. `associate` must not be null.
    m_associate->m_upDown = this;
    m_associate->setText(std::to_string(m_position));
}

void TUpDown::setPosition(int position) {
    position = std::clamp(position, m_min, m_max);
    if (position != m_position) {
        m_position = position;
        changed();
    }
    // Written even when the position did not move, to replace text that takeText refused: with
    // range 1 to 10 and position 10, an edit holding "99" shows "10" again.
    m_associate->setText(std::to_string(m_position));
}

void TUpDown::takeText(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must parse: "5x" stops before the end, " 5" fails, and a number too big for
    // int sets ec. "007" counts as 7 and the edit keeps its text.
    if (ec == std::errc() && ptr == end && !text.empty() && value >= m_min && value <= m_max &&
        value != m_position) {
        m_position = value;
        changed();
    }
}

TRadioButton::TRadioButton(TWinControl* parent, std::string name, TRect bounds, std::string caption,
                           int tag)
    : TWinControl(parent, std::move(name), bounds, tag), m_caption(std::move(caption)) {}

void TRadioButton::setChecked(bool v) {
    if (m_checked == v) {
        return;
    }
    m_checked = v;
    // Tab reaches a group of radio buttons at its checked one only.
    setTabStop(v);
    changed();
    // Unchecking never walks the siblings, so the recursion ends one level down; it also means a
    // group can be left with none checked.
    if (v && parent()) {
        for (auto& sibling : parent()->controls()) {
            if (auto* radio = dynamic_cast<TRadioButton*>(sibling.get()); radio && radio != this) {
                radio->setChecked(false);
            }
        }
    }
}

TMemo::TMemo(TWinControl* parent, std::string name, TRect bounds)
    : TWinControl(parent, std::move(name), bounds) {}

void TMemo::appendLines(const std::string& text) {
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            m_lines.push_back(std::move(line));
            line.clear();
        } else {
            line += c;
        }
    }
    // What follows the last break is always a line: "a\r\nb" adds "a" and "b", "a\n" adds "a" and
    // an empty line, and empty text adds one empty line.
    m_lines.push_back(std::move(line));
    changed();
}

std::string TMemo::text() const {
    std::string joined;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (i > 0) {
            joined += '\n';
        }
        joined += m_lines[i];
    }
    return joined;
}

TButton::TButton(TWinControl* parent, std::string name, TRect bounds, std::string caption,
                 bool isDefault)
    : TWinControl(parent, std::move(name), bounds),
      m_caption(std::move(caption)),
      m_default(isDefault) {}

void TButton::Click() {
    if (OnClick) {
        // Comes before OnClick, and is skipped for a button without a handler.
        if (Application) {
            Application->BeforeCommand();
        }
        OnClick(this);
    }
}
