/*
 * Keeps a form's showing state and active control in the model and passes them to the backend,
 * with Close() leading through the query and Hide() to the end of the application.
 */
#include "widgets/forms.h"

#include "widgets/application.h"
#include "widgets/backend.h"

TForm::TForm(std::string name, int clientWidth, int clientHeight, std::string caption)
    : TWinControl(nullptr, std::move(name), {0, 0, clientWidth, clientHeight}),
      m_caption(std::move(caption)) {
    setVisible(false);
}

TForm::~TForm() {
    if (Application) {
        // Runs while the child controls still exist, since the base class that owns them is
        // destroyed after this body.
        Application->backend().formDestroyed(*this);
    }
}

void TForm::setCaption(std::string caption) {
    if (m_caption != caption) {
        m_caption = std::move(caption);
        changed();
    }
}

void TForm::Show() {
    m_showing = true;
    Application->backend().showForm(*this);
    if (m_active) {
        Application->backend().setFocus(*m_active);
    }
}

void TForm::Hide() {
    m_showing = false;
    Application->backend().hideForm(*this);
}

void TForm::Close() {
    bool canClose = true;
    if (OnCloseQuery) {
        OnCloseQuery(this, canClose);
    }
    if (!canClose) {
        return;
    }
    Hide();
    if (Application->mainForm() == this) {
        Application->Terminate();
    }
}

void TForm::focusControl(TWinControl* control) {
    // Remembered even while the form is hidden; Show() applies it after showForm.
    m_active = control;
    if (m_showing && control) {
        Application->backend().setFocus(*control);
    }
}

void TForm::Dispatch(TMessage&) {}
