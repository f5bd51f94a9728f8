/*
 * Builds the menu tree and answers what a drawer of it must know: which items can be chosen and
 * how a caption is spoken. Parents own their children, and each child points back to its parent.
 * ChoosableIn climbs those links, so its answer depends on the state of the whole path.
 */
#include "widgets/menus.h"

MenuItem::MenuItem(std::string name, std::string caption)
    : m_name(std::move(name)), m_caption(std::move(caption)) {}

MenuItem* MenuItem::add(std::string name, std::string caption) {
    auto item = std::make_unique<MenuItem>(std::move(name), std::move(caption));
    item->m_parent = this;
    m_items.push_back(std::move(item));
    // Stays valid as siblings are added, since the vector moves only the owning pointers.
    return m_items.back().get();
}

MenuItem* MenuItem::addSeparator(std::string name) {
    return add(std::move(name), "-");
}

MenuItem* MenuItem::find(const std::string& name) {
    if (m_name == name) {
        return this;
    }
    for (auto& item : m_items) {
        if (MenuItem* found = item->find(name)) {
            return found;
        }
    }
    return nullptr;
}

// `name` is copied, not moved, because m_root is initialised after m_name and still reads it.
PopupMenu::PopupMenu(std::string name) : m_name(name), m_root(name + ".items", "") {}

bool ChoosableIn(const MenuItem& item, const PopupMenu& menu) {
    for (const MenuItem* at = &item; at; at = at->parent()) {
        // Tested before the state checks, so the root's own flags don't count.
        if (at == &menu.items()) {
            return true;
        }
        if (!at->visible() || !at->enabled() || at->isSeparator()) {
            return false;
        }
    }
    return false;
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
            // The "(" is already copied, so it is taken back; i then rests on ")" and the loop
            // steps past it. A bare "(&X)" fails the size test and becomes "(X)".
            spoken.pop_back();
            i += 2;
            continue;
        }
        ++i;
        spoken += caption[i];
    }
    return spoken;
}
