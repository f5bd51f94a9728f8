#include "backends/qt/app_icon.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>

#include <QIconEngine>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>

#include "backends/icon_face/icon_face_painter.h"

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
    explicit AppIconEngine(const IconFace& face) : m_face(face) {}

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
        const QPixmap mark = drawing.size() == wanted ? drawing
                                                      : drawing.scaled(wanted, Qt::KeepAspectRatio,
                                                                       Qt::SmoothTransformation);
        if (m_face.kind == IconFace::Kind::Mark || mark.isNull()) {
            return mark;
        }
        // The face is drawn for the very size asked for, never scaled from another.
        QPixmap& faced = m_faced[wanted.width()];
        if (faced.isNull()) {
            QImage image = mark.toImage().convertToFormat(QImage::Format_ARGB32);
            PaintIconFace(m_face, reinterpret_cast<std::uint32_t*>(image.bits()),
                          std::min(image.width(), image.height()),
                          static_cast<int>(image.bytesPerLine() / 4));
            faced = QPixmap::fromImage(std::move(image));
        }
        return faced;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

private:
    std::array<QPixmap, kSizes.size()> m_drawings;
    IconFace m_face;
    // The mark with its face, by the side it was drawn for.
    std::map<int, QPixmap> m_faced;
};

}  // namespace

QIcon appIcon(const QString& name, const IconFace& face) {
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
    return QIcon(new AppIconEngine(face));
}
