#pragma once

#include <functional>

#include <QDBusVirtualObject>
#include <QIcon>
#include <QPoint>
#include <QString>

// The icon as a StatusNotifierItem on the session bus, for desktops whose tray is a
// StatusNotifierWatcher (Plasma, GNOME's AppIndicator extension, waybar, XFCE's
// plugin), on X11 and Wayland alike. Ours rather than Qt's, because Qt decides once per
// process whether to use the bus (a watcher that starts after us is never used) and
// drops the screen point the host passes with a press. A press reaches the program with
// the host's point, and the program opens its menu there; the item's own menu (see
// DBusMenu) is for hosts that draw it themselves.
class SniItem : public QDBusVirtualObject {
public:
    // What the host asked for: Activate (a left press), ContextMenu (a right press) or
    // SecondaryActivate (a middle press), and where on the screen.
    enum class Press { Left, Right, Middle };

    // With a `menu`, hosts that draw the item's menu show it; `itemIsMenu` asks them to
    // show it on every press instead of telling us of the press.
    SniItem(const QString& title, const QIcon& icon, std::function<void(Press, QPoint)> pressed,
            QDBusVirtualObject* menu = nullptr, bool itemIsMenu = false);
    ~SniItem() override;
    SniItem(const SniItem&) = delete;
    SniItem& operator=(const SniItem&) = delete;

    // The tooltip hosts show: a title and the lines under it (plain text). Hosts are
    // told at once when the item is on the bus.
    void setToolTip(const QString& title, const QString& text);
    // The icon hosts show; they are told at once when the item is on the bus, and read
    // its images again. A host that finds icons by name in the item's theme folder (see
    // setIconThemePath) draws `themeName` from there, when given, instead of scaling an
    // image.
    void setIcon(const QIcon& icon, const QString& themeName = QString());
    // The folder of the item's own icon theme (IconThemePath); set before publish(), as
    // some hosts read it only once.
    void setIconThemePath(const QString& path) { m_iconThemePath = path; }

    // Puts the item on the bus and asks the watcher to show it. False (said on stderr)
    // when the bus refused.
    bool publish();
    // The item's bus name, while published.
    const QString& serviceName() const { return m_service; }

    // Whether the session announces a bus (its address, or the bus socket in the runtime
    // folder). Without one, D-Bus would start a bus of its own (dbus-launch --autolaunch)
    // that outlives us, only to find no tray host on it: hosts live on the session's bus.
    static bool sessionBusExists();
    // Whether a StatusNotifierWatcher is on the session bus now, and whether it says
    // that a host shows its items.
    static bool watcherPresent();
    static bool hostPresent();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QVariant property(const QString& name) const;

    QString m_title;
    QString m_toolTipTitle;
    QString m_toolTipText;
    QIcon m_icon;
    QString m_iconName;
    QString m_iconThemePath;
    std::function<void(Press, QPoint)> m_pressed;
    QDBusVirtualObject* m_menu;
    bool m_itemIsMenu;
    QString m_service;
    bool m_published = false;
};
