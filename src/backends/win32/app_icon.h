#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/icon_face.h"

struct HICON__;

// The program's icon by its model name ("MAINICON"), at the small-icon size the
// tray asks for at `dpi`, from the executable's resources, with `face` drawn over it
// at that size (see PaintIconFace); nullptr for another name. The caller owns the
// handle (DestroyIcon).
HICON__* loadAppIcon(const std::string& name, int dpi, const IconFace& face = {});

// The colours of `icon` as 32-bit ARGB (0xAARRGGBB, alpha not premultiplied), row by row
// from the top, `side` pixels square (the smaller of its two sides); an icon without an
// alpha channel takes its shape from its mask.
std::vector<std::uint32_t> iconPixels(HICON__* icon, int& side);
