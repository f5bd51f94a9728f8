#include "platform/qt/menu_builder.h"

#include <QAction>
#include <QMenu>
#include <QString>
#include <QVariant>

#include "platform/menus.h"

namespace {

void addItems(QMenu& menu, const TMenuItem& parent) {
    // The program lays out its separators itself; Qt must not merge or drop any.
    menu.setSeparatorsCollapsible(false);
    for (const auto& child : parent.items()) {
        const TMenuItem& item = *child;
        if (!item.visible()) {
            continue;
        }
        if (item.isSeparator()) {
            menu.addSeparator();
            continue;
        }
        const QString caption = QString::fromStdString(item.caption());
        QAction* action = nullptr;
        if (!item.items().empty()) {
            QMenu* submenu = menu.addMenu(caption);
            addItems(*submenu, item);
            action = submenu->menuAction();
        } else {
            action = menu.addAction(caption);
        }
        // A disabled submenu shows greyed and cannot be opened, through its action.
        action->setEnabled(item.enabled());
        // Only a checked item shows a mark, as a plain menu item does; an unchecked
        // check box drawn by the style would be a mark the program never set.
        if (item.checked()) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        action->setData(QVariant::fromValue(static_cast<void*>(const_cast<TMenuItem*>(&item))));
    }
}

}  // namespace

std::unique_ptr<QMenu> buildMenu(const TMenuItem& root) {
    auto menu = std::make_unique<QMenu>();
    addItems(*menu, root);
    return menu;
}

TMenuItem* menuItemOf(const QAction* action) {
    if (!action) {
        return nullptr;
    }
    return static_cast<TMenuItem*>(action->data().value<void*>());
}
