#include "backends/qt/app_icon.h"

#include <QPixmap>

namespace {

// Panels ask for 16, 22, 24 or 32 logical pixels; the doubles serve scaled screens. Each is
// drawn from the SVG at build time, so the small sizes come out of the vector, not from a
// scaled bitmap, and the start renders nothing.
constexpr int kSizes[] = {16, 22, 24, 32, 44, 48, 64};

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
    QIcon icon;
    for (int size : kSizes) {
        icon.addPixmap(QPixmap(QStringLiteral(":/plaudex/icon/%1.png").arg(size)));
    }
    return icon;
}
