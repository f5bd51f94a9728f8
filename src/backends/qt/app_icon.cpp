#include "backends/qt/app_icon.h"

#include <algorithm>
#include <array>

#include <QIconEngine>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>

namespace {

// Panels ask for 16, 22, 24 or 32 logical pixels; the doubles serve scaled screens. Each is
// drawn from the SVG at build time, so the small sizes come out of the vector, not from a
// scaled bitmap, and the start renders nothing.
constexpr std::array<int, 7> kSizes = {16, 22, 24, 32, 44, 48, 64};

// Reads a size's PNG only when a pixmap of that size is first asked for. A tray paints one
// size, so the start decodes one file instead of seven, twice over (Qt's own engine reads
// every file it is given at once).
class AppIconEngine final : public QIconEngine {
public:
    QIconEngine* clone() const override { return new AppIconEngine(*this); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int side : kSizes) {
            sizes.append(QSize(side, side));
        }
        return sizes;
    }

    // As Qt's engine answers: the requested box, but never larger than the largest drawing.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::min({size.width(), size.height(), kSizes.back()});
        return side > 0 ? QSize(side, side) : QSize();
    }

    // One drawing for every mode: the mark is never shown disabled or selected.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QSize wanted = actualSize(size, mode, state);
        if (wanted.isEmpty()) {
            return {};
        }
        // The smallest drawing at least as large, scaled down; else the largest.
        std::size_t index = kSizes.size() - 1;
        for (std::size_t i = 0; i < kSizes.size(); ++i) {
            if (kSizes[i] >= wanted.width()) {
                index = i;
                break;
            }
        }
        QPixmap& drawing = m_drawings[index];
        if (drawing.isNull()) {
            drawing = QPixmap(QStringLiteral(":/plaudex/icon/%1.png").arg(kSizes[index]));
        }
        if (drawing.size() == wanted) {
            return drawing;
        }
        return drawing.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

private:
    std::array<QPixmap, kSizes.size()> m_drawings;
};

}  // namespace

QIcon appIcon(const QString& name) {
    if (name != QLatin1String("MAINICON")) {
        return {};
    }
    // The resource lives in a static library, where no static initialiser can be
    // relied on to register it.
    static const bool registered = [] {
        Q_INIT_RESOURCE(plaudex_icon);
        return true;
    }();
    (void)registered;
    return QIcon(new AppIconEngine);
}
