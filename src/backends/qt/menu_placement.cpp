#include "backends/qt/menu_placement.h"

#include <algorithm>

namespace {

// `start` moved as little as needed to fit `length` between `low` and `high`
// (exclusive); a length that cannot fit starts at `low`.
int fitInto(int start, int length, int low, int high) {
    return std::max(low, std::min(start, high - length));
}

int clampTo(qint64 value, int low, int high) {
    return static_cast<int>(std::clamp<qint64>(value, low, high));
}

}  // namespace

QPoint menuPositionBeside(const QRect& anchor, const QSize& menu, const QRect& screen) {
    const int screenRight = screen.x() + screen.width();
    const int screenBottom = screen.y() + screen.height();
    // The anchor brought within the area first: a host's point may be any int (no sum
    // below may overflow), and one inside a panel, outside the area, comes to the
    // panel's edge, so the menu ends there instead of over the icon.
    const int anchorX = clampTo(anchor.x(), screen.x(), screenRight);
    const int anchorY = clampTo(anchor.y(), screen.y(), screenBottom);
    const int anchorRight = clampTo(qint64{anchor.x()} + anchor.width(), screen.x(), screenRight);
    const int anchorBottom =
        clampTo(qint64{anchor.y()} + anchor.height(), screen.y(), screenBottom);

    const int below = screenBottom - anchorBottom;
    const int above = anchorY - screen.y();
    const int right = screenRight - anchorRight;
    const int left = anchorX - screen.x();

    const bool fitsVertically = std::max(below, above) >= menu.height();
    const bool fitsSideways = std::max(right, left) >= menu.width();
    if (fitsVertically || !fitsSideways) {
        const int y = below >= above ? anchorBottom : anchorY - menu.height();
        return {fitInto(anchorX, menu.width(), screen.x(), screenRight), y};
    }
    const int x = right >= left ? anchorRight : anchorX - menu.width();
    return {x, fitInto(anchorY, menu.height(), screen.y(), screenBottom)};
}
