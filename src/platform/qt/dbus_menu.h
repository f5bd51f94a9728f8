#pragma once

#include <vector>

#include <QDBusVirtualObject>
#include <QList>
#include <QVariantMap>

class TMenuItem;
class TPopupMenu;

// The icon's menus as a com.canonical.dbusmenu object, for tray hosts that draw the
// menu themselves. That is the only way a menu lands beside the icon on Wayland, where
// a program cannot place a menu of its own on the screen. The host's one menu is the
// count menu, one press away; its swap item becomes a submenu that holds the
// management menu, so both stay reachable. The program's refresh runs before the host
// shows it, and a chosen item runs its command from the message loop.
class DBusMenu : public QDBusVirtualObject {
public:
    DBusMenu(TPopupMenu& left, TPopupMenu& right, TMenuItem& toRight, TMenuItem& toLeft);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    // One item and its children as the protocol sends them.
    struct Layout {
        int id = 0;
        QVariantMap properties;
        QList<Layout> children;
    };
    // One item's properties, as GetGroupProperties sends them.
    struct ItemProperties {
        int id = 0;
        QVariantMap properties;
    };

private:
    void refresh();
    // The id of `item` (0 is the root), given once and kept.
    int idOf(const TMenuItem* item);
    TMenuItem* itemOf(int id) const;
    // The children the host sees under `item`: the swap item opens the other menu.
    const TMenuItem& shownChildrenOf(const TMenuItem& item) const;
    QVariantMap propertiesOf(const TMenuItem& item) const;
    Layout layoutOf(const TMenuItem& item, int id, int depth);

    TPopupMenu& m_left;
    TPopupMenu& m_right;
    TMenuItem& m_toRight;
    TMenuItem& m_toLeft;
    std::vector<const TMenuItem*> m_ids;
    unsigned m_revision = 1;
};
