#include "backends/win32/app_icon.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "backends/icon_face/icon_face_painter.h"
#include "backends/win32/win32_handles.h"

namespace {

struct ScreenDc {
    HDC dc = GetDC(nullptr);
    ~ScreenDc() { ReleaseDC(nullptr, dc); }
};

// A 32-bit top-down DIB of `side` × `side`: the colours of an icon with an alpha channel.
BITMAPINFO topDownArgb(int side) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = side;
    info.bmiHeader.biHeight = -side;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace

std::vector<std::uint32_t> iconPixels(HICON__* icon, int& side) {
    ICONINFO parts{};
    if (!GetIconInfo(icon, &parts)) {
        win32::throwLastError("GetIconInfo");
    }
    const win32::UniqueBitmap colours(parts.hbmColor);
    const win32::UniqueBitmap mask(parts.hbmMask);
    BITMAP size{};
    if (!colours || !GetObjectW(colours.get(), sizeof size, &size)) {
        win32::throwLastError("GetObjectW icon bitmap");
    }
    side = std::min<int>(size.bmWidth, size.bmHeight);
    BITMAPINFO info = topDownArgb(side);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(side) * side);
    const ScreenDc screen;
    if (GetDIBits(screen.dc, colours.get(), 0, side, pixels.data(), &info, DIB_RGB_COLORS) == 0) {
        win32::throwLastError("GetDIBits icon colours");
    }
    // An icon without an alpha channel keeps its shape in the mask: set there is clear.
    bool anyAlpha = false;
    for (std::uint32_t pixel : pixels) {
        anyAlpha = anyAlpha || (pixel >> 24) != 0;
    }
    if (!anyAlpha && mask) {
        std::vector<std::uint32_t> shape(pixels.size());
        BITMAPINFO maskInfo = topDownArgb(side);
        if (GetDIBits(screen.dc, mask.get(), 0, side, shape.data(), &maskInfo, DIB_RGB_COLORS) ==
            0) {
            win32::throwLastError("GetDIBits icon mask");
        }
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = (pixels[i] & 0x00FFFFFF) | ((shape[i] & 0x00FFFFFF) ? 0 : 0xFF000000);
        }
    }
    return pixels;
}

namespace {

// `mark` with `face` drawn over it, as a new icon of the same size.
HICON withFace(HICON mark, const IconFace& face) {
    int side = 0;
    std::vector<std::uint32_t> pixels = iconPixels(mark, side);
    const BITMAPINFO info = topDownArgb(side);
    const ScreenDc screen;
    PaintIconFace(face, pixels.data(), side, side);

    void* bits = nullptr;
    const win32::UniqueBitmap colour(
        CreateDIBSection(screen.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!colour || !bits) {
        win32::throwLastError("CreateDIBSection icon");
    }
    std::copy(pixels.begin(), pixels.end(), static_cast<std::uint32_t*>(bits));
    // The alpha channel draws the shape; the mask stays clear for the few places that
    // still look at it.
    const std::vector<std::uint8_t> clear(static_cast<std::size_t>((side + 15) / 16 * 2) * side);
    const win32::UniqueBitmap mask(CreateBitmap(side, side, 1, 1, clear.data()));
    if (!mask) {
        win32::throwLastError("CreateBitmap icon mask");
    }
    ICONINFO made{};
    made.fIcon = TRUE;
    made.hbmColor = colour.get();
    made.hbmMask = mask.get();
    HICON icon = CreateIconIndirect(&made);
    if (!icon) {
        win32::throwLastError("CreateIconIndirect");
    }
    return icon;
}

}  // namespace

HICON__* loadAppIcon(const std::string& name, int dpi, const IconFace& face) {
    if (name != "MAINICON") {
        return nullptr;
    }
    // The resource holds 16 to 256 pixels; Windows picks the size nearest to the
    // tray's, which grows with the screen's scale. The scale is asked for by name: the
    // plain metrics stay at the scale the program started with.
    const UINT at = static_cast<UINT>(dpi > 0 ? dpi : 96);
    const int width = GetSystemMetricsForDpi(SM_CXSMICON, at);
    const int height = GetSystemMetricsForDpi(SM_CYSMICON, at);
    HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, width, height,
                             LR_DEFAULTCOLOR);
    if (!icon) {
        win32::throwLastError("LoadImageW MAINICON");
    }
    if (face.kind == IconFace::Kind::Mark) {
        return static_cast<HICON>(icon);
    }
    // The face is drawn at the very size the tray shows, over the mark of that size.
    const win32::UniqueIcon mark(static_cast<HICON>(icon));
    return withFace(mark.get(), face);
}
