/*
 * Picks the side of the anchor with more room, above or below before left or right, then slides
 * the menu along the other axis to stay on the screen.
 */
#include "platform/qt/menu_placement.h"

#include <algorithm>

namespace {

// `start` moved as little as needed to fit `length` between `low` and `high`
// (exclusive); a length that cannot fit starts at `low`.
int fitInto(int start, int length, int low, int high) {
    // Between 0 and 100, start 90 with length 30 gives 70; length 120 gives -20, which the outer
    // max lifts to 0.
    return std::max(low, std::min(start, high - length));
}

}  // namespace

QPoint menuPositionBeside(const QRect& anchor, const QSize& menu, const QRect& screen) {
    // Exclusive edges: QRect::right() would be one less.
    const int screenRight = screen.x() + screen.width();
    const int screenBottom = screen.y() + screen.height();
    const int anchorRight = anchor.x() + anchor.width();
    const int anchorBottom = anchor.y() + anchor.height();

    const int below = screenBottom - anchorBottom;
    const int above = anchor.y() - screen.y();
    const int right = screenRight - anchorRight;
    const int left = anchor.x() - screen.x();

    const bool fitsVertically = std::max(below, above) >= menu.height();
    const bool fitsSideways = std::max(right, left) >= menu.width();
    // When neither direction fits, the menu still goes above or below.
    if (fitsVertically || !fitsSideways) {
        const int y = below >= above ? anchorBottom : anchor.y() - menu.height();
        return {fitInto(anchor.x(), menu.width(), screen.x(), screenRight), y};
    }
    const int x = right >= left ? anchorRight : anchor.x() - menu.width();
    return {x, fitInto(anchor.y(), menu.height(), screen.y(), screenBottom)};
}
