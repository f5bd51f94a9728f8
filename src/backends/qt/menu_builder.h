#pragma once

#include <memory>

class QAction;
class QMenu;
class MenuItem;

// A QMenu drawn from the model tree under `root` as it stands now: captions with their
// accelerators, separators, submenus, and each item's visible, enabled and checked
// state. Built afresh at every popup, because the model's refresh has just run.
std::unique_ptr<QMenu> buildMenu(const MenuItem& root);

// The model item behind an action of a built menu, or nullptr (separators, none).
MenuItem* menuItemOf(const QAction* action);
