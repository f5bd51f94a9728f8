#pragma once

#include <functional>
#include <map>
#include <set>
#include <vector>

#include <QDBusVirtualObject>
#include <QList>
#include <QStringList>
#include <QVariantMap>

class MenuItem;
class PopupMenu;

// One of the icon's menus as a com.canonical.dbusmenu object, for tray hosts that draw
// the item's menu themselves: XFCE and LXQt on a right press (the management menu),
// and every host on Wayland, where a program cannot place a menu of its own beside the
// icon (the count menu, whose swap item then opens the management menu as a submenu).
//
// Hosts keep a copy of the layout and ask again only when told, so the revision rises
// and the signals go out exactly when something the host shows has changed (sync).
// A chosen item is handed to `choose` from the message loop, and only when the host
// was sent it: the program checks it again against its refreshed menus.
class DBusMenu : public QDBusVirtualObject {
public:
    // Where the item finds the menu.
    static const QString& path();

    // The host shows `root`. When `swap` is given, that item opens `swapTo` as its
    // submenu, and `hidden` (the way back) is left out. `refresh` brings the captions and
    // states up to date as a popup of ours would (through the program's guard).
    DBusMenu(PopupMenu& root, std::function<void(MenuItem&)> choose, std::function<void()> refresh,
             MenuItem* swap = nullptr, PopupMenu* swapTo = nullptr, MenuItem* hidden = nullptr);

    // Refreshes the menus as a popup would and, when anything the host shows changed,
    // raises the revision and tells the hosts (ItemsPropertiesUpdated, LayoutUpdated).
    void sync();
    unsigned revision() const { return m_revision; }
    bool syncing() const { return m_syncing; }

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
    // The names of properties an item no longer has.
    struct RemovedProperties {
        int id = 0;
        QStringList names;
    };
    // One event of EventGroup.
    struct Event {
        int id = 0;
        QString eventId;
        QVariant data;
        unsigned timestamp = 0;
    };

private:
    // What the host shows of one item: its properties and its children's ids.
    struct Shown {
        QVariantMap properties;
        QList<int> children;
        bool operator==(const Shown&) const = default;
    };
    using Snapshot = std::map<int, Shown>;

    void refresh();
    Snapshot snapshot();
    void snapshotInto(Snapshot& shot, const MenuItem& item, int id);
    // The id of `item` (0 is the root), given once and kept.
    int idOf(const MenuItem* item);
    MenuItem* itemOf(int id) const;
    // The children the host sees under `item`: the swap item opens the other menu.
    const MenuItem& shownChildrenOf(const MenuItem& item) const;
    std::vector<const MenuItem*> visibleChildrenOf(const MenuItem& item) const;
    QVariantMap propertiesOf(const MenuItem& item) const;
    Layout layoutOf(const MenuItem& item, int id, int depth);
    // Takes a host's event: false when the id is not one the host was sent.
    bool event(int id, const QString& eventId);
    // Whether the host needs the layout again before showing a menu.
    bool needsUpdate() const { return m_revision != m_sentRevision; }
    void emitChanges(const Snapshot& before, const Snapshot& after);

    PopupMenu& m_root;
    std::function<void(MenuItem&)> m_choose;
    std::function<void()> m_refresh;
    MenuItem* m_swap;
    PopupMenu* m_swapTo;
    MenuItem* m_hidden;
    std::vector<const MenuItem*> m_ids;
    unsigned m_revision = 1;
    // The revision of the last layout sent, and the ids it and earlier replies since
    // the last whole layout held: the items a host may choose.
    unsigned m_sentRevision = 0;
    std::set<int> m_held;
    Snapshot m_shown;
    bool m_syncing = false;
};
