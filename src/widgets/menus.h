#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A point on the screen, in the desktop's pixels.
struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// One entry of a menu, or a submenu when it has items of its own. The caption "-" makes
// a separator; "&" marks the accelerator. Qt, Win32, a host's dbusmenu copy and the
// test backend all draw the same tree.
class MenuItem {
public:
    MenuItem(std::string name, std::string caption);
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    // Adds a child and returns it; the item owns its children.
    MenuItem* add(std::string name, std::string caption);
    MenuItem* addSeparator(std::string name);

    const std::string& name() const { return m_name; }
    const std::vector<std::unique_ptr<MenuItem>>& items() const { return m_items; }
    MenuItem* parent() const { return m_parent; }
    // The item of this subtree with that name, or nullptr.
    MenuItem* find(const std::string& name);

    const std::string& caption() const { return m_caption; }
    void setCaption(std::string caption) { m_caption = std::move(caption); }
    bool isSeparator() const { return m_caption == "-"; }
    bool visible() const { return m_visible; }
    void setVisible(bool v) { m_visible = v; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool v) { m_enabled = v; }
    bool checked() const { return m_checked; }
    void setChecked(bool v) { m_checked = v; }

    // What choosing the item does; empty for separators and submenus.
    std::function<void()> onChosen;

private:
    std::string m_name;
    std::string m_caption;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_checked = false;
    MenuItem* m_parent = nullptr;
    std::vector<std::unique_ptr<MenuItem>> m_items;
};

// A caption (of a menu item, a button, a radio button) as a screen reader should say
// it: without the accelerator marker, the whole "(&X)" of a Japanese caption
// ("終了(&X)" says "終了") and the "&" of any other ("E&xit" says "Exit"); "&&" stands
// for one "&".
std::string SpokenCaption(const std::string& caption);

// A menu that pops up at a screen point. Its tree is static; only the items' captions
// and states change between popups.
class PopupMenu {
public:
    explicit PopupMenu(std::string name);
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    const std::string& name() const { return m_name; }
    MenuItem& items() { return m_root; }
    const MenuItem& items() const { return m_root; }
    // Where the menu was last opened; (-1, -1) before its first popup.
    ScreenPoint popupPoint() const { return m_popupPoint; }
    void setPopupPoint(ScreenPoint at) { m_popupPoint = at; }

    // Brings every caption and state up to date just before the menu shows, whoever
    // draws it (ours, or a host's copy).
    std::function<void()> onPopup;

private:
    std::string m_name;
    MenuItem m_root;
    ScreenPoint m_popupPoint{-1, -1};
};

// Whether `item` can be chosen now in `menu` as it stands: it and every submenu above it
// visible and enabled, and no separator.
bool ChoosableIn(const MenuItem& item, const PopupMenu& menu);
