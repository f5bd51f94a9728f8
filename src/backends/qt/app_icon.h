#pragma once

#include <QIcon>
#include <QString>

// The program's own tray mark, drawn from the SVG in our resources into crisp pixmaps
// at the sizes panels ask for. `name` is the icon name of the tray record; only
// "MAINICON" is known, anything else gives a null icon.
QIcon appIcon(const QString& name = QStringLiteral("MAINICON"));
