#include "widgets/menus.h"

#include "widgets/application.h"
#include "widgets/backend.h"

TAction::TAction(std::string name, std::string caption)
    : TComponent(std::move(name)), m_caption(std::move(caption)) {}

void TAction::Execute() {
    if (OnExecute) {
        OnExecute(this);
    }
}

TMenuItem::TMenuItem(std::string name, std::string caption, int tag)
    : TComponent(std::move(name), tag), m_caption(std::move(caption)) {}

TMenuItem* TMenuItem::add(std::string name, std::string caption, int tag) {
    auto item = std::make_unique<TMenuItem>(std::move(name), std::move(caption), tag);
    item->m_parent = this;
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

TMenuItem* TMenuItem::addSeparator(std::string name) {
    return add(std::move(name), "-");
}

TMenuItem* TMenuItem::add(std::string name, TAction* action) {
    TMenuItem* item = add(std::move(name), "");
    item->setAction(action);
    return item;
}

TMenuItem* TMenuItem::find(const std::string& name) {
    if (this->name() == name) {
        return this;
    }
    for (auto& item : m_items) {
        if (TMenuItem* found = item->find(name)) {
            return found;
        }
    }
    return nullptr;
}

std::string TMenuItem::caption() const {
    return m_action ? m_action->caption() : m_caption;
}

void TMenuItem::Click() {
    if (Application && (m_action || OnClick)) {
        Application->BeforeCommand();
    }
    if (m_action) {
        m_action->Execute();
    } else if (OnClick) {
        OnClick(this);
    }
}

TPopupMenu::TPopupMenu(std::string name) : TComponent(name), m_root(name + ".Items", "") {}

void TPopupMenu::Popup(int x, int y) {
    m_popupPoint = {x, y};
    // A close request that came while the messages before this popup were processed
    // found no menu to close; a menu opened now would make it wait for the user.
    if (Application->closePending()) {
        return;
    }
    if (OnPopup) {
        OnPopup(this);
    }
    // The command runs only after the menu has closed, so that it may open boxes,
    // the form or the other menu.
    if (TMenuItem* chosen = Application->backend().popupMenu(*this, m_popupPoint)) {
        chosen->Click();
    }
}

std::string SpokenCaption(const std::string& caption) {
    std::string spoken;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&') {
            spoken += caption[i];
            continue;
        }
        if (i + 1 >= caption.size()) {
            spoken += '&';
            break;
        }
        // "(&X)" after the text it marks goes whole; the key is one byte (a letter or
        // a digit).
        if (spoken.size() > 1 && spoken.back() == '(' && i + 2 < caption.size() &&
            caption[i + 1] != '&' && caption[i + 2] == ')') {
            spoken.pop_back();
            i += 2;
            continue;
        }
        ++i;
        spoken += caption[i];
    }
    return spoken;
}
