#pragma once

#include <cstdint>
#include <string>

#include "widgets/controls.h"

// A window message as the form's dispatcher receives it.
struct TMessage {
    std::uint32_t Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

struct TFont {
    std::string name;
    int pixelHeight = 12;
    // Faces tried, in order, when `name` is not installed.
    std::string fallback;
};

// A top-level window: a fixed dialog without caption-bar buttons, centred when shown.
class TForm : public TWinControl {
public:
    TForm(std::string name, int clientWidth, int clientHeight, std::string caption);
    ~TForm() override;

    const std::string& caption() const { return m_caption; }
    void setCaption(std::string caption);
    int clientWidth() const { return bounds().width; }
    int clientHeight() const { return bounds().height; }
    const TFont& font() const { return m_font; }
    void setFont(TFont font) { m_font = std::move(font); }

    bool showing() const { return m_showing; }
    void Show();
    void Hide();
    // Asks the form to close: runs OnCloseQuery, and when it allows the close hides the
    // form and, for the main form, ends the application. What the query raises passes
    // on and the form stays.
    void Close();

    TWinControl* activeControl() const { return m_active; }
    // Moves the keyboard focus to `control` (the backend follows once the form shows).
    void focusControl(TWinControl* control);

    // Receives window messages (the tray icon's callbacks among them).
    virtual void Dispatch(TMessage& message);

    TCloseQueryEvent OnCloseQuery;

private:
    std::string m_caption;
    TFont m_font;
    bool m_showing = false;
    TWinControl* m_active = nullptr;
};
