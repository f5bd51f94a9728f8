#pragma once

#include <functional>
#include <memory>

#include <QPoint>
#include <QRect>
#include <QString>

#include "widgets/tray_icon.h"

class MenuItem;
class PopupMenu;
class QSystemTrayIcon;
class QWidget;
class TrayWindow;

// Where the tray icon lives: on a StatusNotifierItem host when there is one, else in the
// XEmbed tray, else in a window of the program's own; moved as hosts and trays come and
// go. Presses on it and choices in a host's copy of its menu go to the hooks.
class IconPlace {
public:
    struct Hooks {
        // A press on the icon or on a button of the window standing in for it.
        std::function<void(TrayPress press)> press;
        // A command chosen in a host's own copy of the menu.
        std::function<void(MenuItem& item)> choose;
        // Whether a menu of ours is on screen.
        std::function<bool()> menuOpen;
        // The menus brought up to date as a popup of ours would, for a host's copy.
        std::function<void(PopupMenu& menu)> refresh;
        // The window that stands in for a missing icon was closed: the user's Exit.
        std::function<void()> closeRequested;
    };
    explicit IconPlace(Hooks hooks);
    ~IconPlace();
    IconPlace(const IconPlace&) = delete;
    IconPlace& operator=(const IconPlace&) = delete;

    // The icon is wanted from its add to its remove.
    void add(const TrayIcon& icon);
    void remove();
    // The icon's picture changed (its face): drawn anew where it is, and where it goes.
    void setIcon(const TrayIcon& icon);
    // The menus a host draws itself.
    void setMenus(PopupMenu& left, PopupMenu& right, MenuItem& toRight, MenuItem& toLeft);
    void setTooltip(const QString& text);
    // Replaces the test for a tray that can take the icon, and looks again at once.
    void setTrayProbe(std::function<bool()> probe);
    // Every handler has returned: a host's copy of the menu is brought up to date.
    void handlersDone();
    // A later copy asked us to show ourselves.
    void showYourself();
    // What a menu opens beside: the icon where the tray tells where it is, else `at`.
    QRect popupAnchor(QPoint at) const;
    // The window whose button opened the menu now opening, or nullptr.
    QWidget* menuOwner() const;
    QSystemTrayIcon* trayIcon() const;
    TrayWindow* window() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
