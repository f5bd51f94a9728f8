#pragma once

#include <memory>
#include <vector>

class MenuItem;
struct HMENU__;

// A native popup menu built from a model menu's visible items. Each item's command
// number stands for its model item, so the item chosen can be told without
// keeping any pointer in the menu itself.
class NativeMenu {
public:
    explicit NativeMenu(const MenuItem& root);
    ~NativeMenu();
    NativeMenu(const NativeMenu&) = delete;
    NativeMenu& operator=(const NativeMenu&) = delete;

    HMENU__* handle() const { return m_menu; }
    // The model item of command `command`, or nullptr (0 = nothing chosen).
    MenuItem* itemOf(unsigned command) const;

private:
    void addItems(HMENU__* menu, const MenuItem& parent);

    HMENU__* m_menu;
    std::vector<MenuItem*> m_items;
};
