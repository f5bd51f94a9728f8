#pragma once

#include <QIcon>
#include <QString>

#include "model/icon_face.h"

// The program's own tray mark, drawn from the SVG in our resources into crisp pixmaps
// at the sizes panels ask for, with `face` drawn over it for each size (see
// PaintIconFace). `name` is the icon name of the tray record; only "MAINICON" is known,
// anything else gives a null icon.
QIcon appIcon(const QString& name = QStringLiteral("MAINICON"), const IconFace& face = {});
