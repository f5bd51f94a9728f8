#pragma once

#include <string>

#include "model/icon_face.h"

struct HICON__;

// The program's icon by its model name ("MAINICON"), at the small-icon size the
// tray asks for at `dpi`, from the executable's resources, with `face` drawn over it
// at that size (see PaintIconFace); nullptr for another name. The caller owns the
// handle (DestroyIcon).
HICON__* loadAppIcon(const std::string& name, int dpi, const IconFace& face = {});
