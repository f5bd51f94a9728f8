#pragma once

#include <memory>
#include <string>
#include <vector>

#include "widgets/component.h"

// A command with a caption; menu items bound to it show its caption and run it.
class TAction : public TComponent {
public:
    TAction(std::string name, std::string caption);

    const std::string& caption() const { return m_caption; }
    void Execute();

    TNotifyEvent OnExecute;

private:
    std::string m_caption;
};

// One entry of a popup menu, or a submenu when it has items of its own. The caption
// "-" makes a separator; "&" marks the accelerator.
class TMenuItem : public TComponent {
public:
    TMenuItem(std::string name, std::string caption, int tag = 0);

    // Adds a child and returns it; the item owns its children.
    TMenuItem* add(std::string name, std::string caption, int tag = 0);
    TMenuItem* addSeparator(std::string name);
    // Adds a child that takes its caption and command from `action`.
    TMenuItem* add(std::string name, TAction* action);
    // Makes the item take its caption and command from `action`.
    void setAction(TAction* action) { m_action = action; }
    TAction* action() const { return m_action; }

    const std::vector<std::unique_ptr<TMenuItem>>& items() const { return m_items; }
    TMenuItem* parent() const { return m_parent; }
    // The item of this subtree with that name, or nullptr.
    TMenuItem* find(const std::string& name);

    std::string caption() const;
    void setCaption(std::string caption) { m_caption = std::move(caption); }
    bool isSeparator() const { return caption() == "-"; }
    bool visible() const { return m_visible; }
    void setVisible(bool v) { m_visible = v; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool v) { m_enabled = v; }
    bool checked() const { return m_checked; }
    void setChecked(bool v) { m_checked = v; }

    // Runs the bound action, or else OnClick with this item as the sender.
    void Click();

    TNotifyEvent OnClick;

private:
    std::string m_caption;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_checked = false;
    TAction* m_action = nullptr;
    TMenuItem* m_parent = nullptr;
    std::vector<std::unique_ptr<TMenuItem>> m_items;
};

// A caption (of a menu item, a button, a radio button) as a screen reader should say
// it: without the accelerator marker, the whole "(&X)" of a Japanese caption
// ("終了(&X)" says "終了") and the "&" of any other ("E&xit" says "Exit"); "&&" stands
// for one "&".
std::string SpokenCaption(const std::string& caption);

// A menu that pops up at a screen point. Its tree is static; only the items'
// captions and states change between popups.
class TPopupMenu : public TComponent {
public:
    explicit TPopupMenu(std::string name);

    TMenuItem& items() { return m_root; }
    const TMenuItem& items() const { return m_root; }
    // Where the menu was last opened; (-1, -1) before its first popup.
    TPoint popupPoint() const { return m_popupPoint; }

    // Records the point, runs OnPopup, shows the menu modally with its top-left
    // corner at the point, and after it closed runs the chosen item's command. While a
    // close request is pending it shows nothing and runs nothing, as if dismissed.
    void Popup(int x, int y);

    TNotifyEvent OnPopup;

private:
    TMenuItem m_root;
    TPoint m_popupPoint{-1, -1};
};
