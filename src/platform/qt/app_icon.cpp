#include "platform/qt/app_icon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

// Panels ask for 16, 22, 24 or 32 logical pixels; the doubles serve scaled screens.
constexpr int kSizes[] = {16, 22, 24, 32, 44, 48, 64};

}  // namespace

QIcon appIcon(const QString& name) {
    if (name != QLatin1String("MAINICON")) {
        return {};
    }
    // The resource lives in a static library, where no static initialiser can be
    // relied on to register it.
    static const bool registered = [] {
        Q_INIT_RESOURCE(plaudex);
        return true;
    }();
    (void)registered;
    // Rendering each size ourselves does not depend on the SVG icon-engine plugin being
    // installed, and the small sizes come out of the vector, not from a scaled bitmap.
    QSvgRenderer renderer(QStringLiteral(":/plaudex/plaudex.svg"));
    QIcon icon;
    if (!renderer.isValid()) {
        return icon;
    }
    for (int size : kSizes) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
