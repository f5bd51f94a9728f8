#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a menu of `menu` size goes so that it opens beside `anchor` (the tray icon,
// a button, or the pointer as a one-pixel rectangle) without covering it: above or
// below it, on the side with more room (away from the screen edge the anchor sits
// on), or left or right of it when neither fits, as native tray menus open. The
// result keeps the whole menu inside `screen` (the area panels leave free) wherever it
// fits there, also for an anchor outside it (a point inside a panel).
QPoint menuPositionBeside(const QRect& anchor, const QSize& menu, const QRect& screen);
