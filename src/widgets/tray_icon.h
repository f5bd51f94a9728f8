#pragma once

#include <string>

#include "model/icon_face.h"

// A press on the tray icon (or on a button of the window standing in for it), as the
// person made it: the press itself, not its release or a second click.
enum class TrayPress { Left, Right, Middle };

// What the tray icon shows: the program's title (a host names the item by it) and its
// image, by name, with what is drawn over it; "MAINICON" is the program's own mark.
struct TrayIcon {
    std::string title;
    std::string image = "MAINICON";
    IconFace face;
};
