#include "backends/qt/menu_builder.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWindow>

#include "widgets/menus.h"

namespace {

// Where a built menu's action keeps the name a screen reader says for it.
constexpr char kSpokenName[] = "plaudexSpokenName";

// A menu item as a screen reader sees it. Qt's own drops only the "&", which leaves
// "終了(X)" of "終了(&X)"; this one says the name we give it. Everything else is as
// Qt's item does it: its place, state, submenu and press.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    MenuItemAccessible(QMenu* owner, QAction* action) : m_owner(owner), m_action(action) {}

    bool isValid() const override { return m_owner && m_action; }
    QObject* object() const override { return m_action; }
    QWindow* window() const override {
        return m_owner ? m_owner->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* submenu = child(0);
        return submenu && submenu->rect().contains(x, y) ? submenu : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_owner.data());
    }
    QAccessibleInterface* child(int index) const override {
        if (index == 0 && m_action && m_action->menu()) {
            return QAccessible::queryAccessibleInterface(m_action->menu());
        }
        return nullptr;
    }
    int childCount() const override { return m_action && m_action->menu() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && m_action && child->object() == m_action->menu() ? 0 : -1;
    }

    QString text(QAccessible::Text t) const override {
        if (!m_action) {
            return {};
        }
        switch (t) {
            case QAccessible::Name:
                return m_action->property(kSpokenName).toString();
            case QAccessible::Accelerator:
                return QKeySequence::mnemonic(m_action->text()).toString(QKeySequence::NativeText);
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        return m_owner->actionGeometry(m_action).translated(m_owner->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        if (!m_owner->isVisible() || !m_action->isVisible()) {
            s.invisible = true;
        }
        if (m_owner->activeAction() == m_action) {
            s.focused = true;
        }
        s.disabled = !m_action->isEnabled();
        s.checkable = m_action->isCheckable();
        s.checked = m_action->isChecked();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override {
        if (!m_action) {
            return {};
        }
        return {m_action->menu() ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& name) override {
        if (!isValid() || !m_action->isEnabled()) {
            return;
        }
        if (name == pressAction()) {
            m_action->trigger();
        } else if (name == showMenuAction()) {
            m_owner->setActiveAction(m_action);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QMenu> m_owner;
    QPointer<QAction> m_action;
};

// Qt asks every factory about every object it exposes; only our menus' actions carry
// a spoken name.
QAccessibleInterface* menuItemAccessible(const QString& /*className*/, QObject* object) {
    auto* action = qobject_cast<QAction*>(object);
    if (!action || !action->property(kSpokenName).isValid()) {
        return nullptr;
    }
    for (QObject* shownIn : action->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(shownIn); menu && menu->menuAction() != action) {
            return new MenuItemAccessible(menu, action);
        }
    }
    return nullptr;
}

void addItems(QMenu& menu, const MenuItem& parent) {
    // The program lays out its separators itself; Qt must not merge or drop any.
    menu.setSeparatorsCollapsible(false);
    for (const auto& child : parent.items()) {
        const MenuItem& item = *child;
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
        action->setProperty(kSpokenName, QString::fromStdString(SpokenCaption(item.caption())));
        // A disabled submenu shows greyed and cannot be opened, through its action.
        action->setEnabled(item.enabled());
        // Only a checked item shows a mark, as a plain menu item does; an unchecked
        // check box drawn by the style would be a mark the program never set.
        if (item.checked()) {
            action->setCheckable(true);
            action->setChecked(true);
        }
        action->setData(QVariant::fromValue(static_cast<void*>(const_cast<MenuItem*>(&item))));
    }
}

}  // namespace

std::unique_ptr<QMenu> buildMenu(const MenuItem& root) {
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(&menuItemAccessible);
        return true;
    }();
    (void)accessibleInstalled;
    auto menu = std::make_unique<QMenu>();
    addItems(*menu, root);
    return menu;
}

MenuItem* menuItemOf(const QAction* action) {
    if (!action) {
        return nullptr;
    }
    return static_cast<MenuItem*>(action->data().value<void*>());
}
