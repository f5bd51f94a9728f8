#pragma once

#include <cstdint>

#include "model/icon_face.h"

// The one drawing of an icon face, for every backend: Qt and Win32 hand it the mark's
// pixels at the size the desktop asks for and get the same picture back, drawn for that
// size rather than scaled from another, so it stays crisp from 16 px up.
//
// The picture: a number is white on a dark disc in the bottom right corner; the progress
// is a bar along the bottom, green on a dark track, full and gold with a gold star on a
// dark disc in the top right corner while an action stands at its goal. Each carries a
// light rim, so it reads on a dark panel as on a light one and stands apart from the mark.
// Digits come from pixel fonts drawn for the grid (3 × 5 and 5 × 7 dots, at whole
// multiples), never from a font the system may or may not have.

// Paints `face` over the `side` × `side` image at `pixels` (rows `stride` pixels apart),
// which holds the mark: 32-bit ARGB, 0xAARRGGBB, alpha not premultiplied (Qt's
// Format_ARGB32, a Windows icon's colour bitmap). The bare mark is left as it is.
void PaintIconFace(const IconFace& face, std::uint32_t* pixels, int side, int stride);
