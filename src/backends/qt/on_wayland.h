#pragma once

#include <QGuiApplication>

// Whether the program runs on a Wayland compositor, where nothing of ours places itself
// on the screen and the tray host draws the icon's menus.
inline bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
