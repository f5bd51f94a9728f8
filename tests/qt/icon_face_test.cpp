#include <gtest/gtest.h>
#include <string>

#include <QDir>
#include <QIcon>
#include <QImage>

#include "backends/qt/app_icon.h"
#include "qt_fixture.h"

namespace {

QImage pictureOf(const IconFace& face, int side, qreal ratio = 1.0) {
    return appIcon(QStringLiteral("MAINICON"), face)
        .pixmap(QSize(side, side), ratio)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

// The icon as the tray gets it, pixel for pixel against the pictures in tests/data,
// which were looked at on dark and light panels. A picture that differs is left in the
// test's folder to look at.
TEST(IconFaceTest, EachFaceIsDrawnForEachSizePixelForPixel) {
    sharedBackend();
    struct Case {
        const char* name;
        IconFace face;
    };
    const Case cases[] = {
        {"open-3", IconFace::OpenCountOf(3)},
        {"open-10", IconFace::OpenCountOf(10)},
        {"progress-420", IconFace::ProgressOf(420)},
        {"progress-goal", IconFace::ProgressOf(1000, true)},
    };
    for (const Case& c : cases) {
        for (int side : {16, 22}) {
            const std::string name = std::string(c.name) + "-" + std::to_string(side) + ".png";
            SCOPED_TRACE(name);
            const QImage expected =
                QImage(QString::fromStdString(std::string(PLAUDEX_TEST_DATA_DIR) + "/icon_face/" +
                                              name))
                    .convertToFormat(QImage::Format_ARGB32);
            const QImage actual = pictureOf(c.face, side);
            EXPECT_EQ(actual.size(), QSize(side, side));
            if (actual != expected) {
                actual.save(QDir::current().filePath(QString::fromStdString(name)));
                ADD_FAILURE() << "differs from tests/data/icon_face/" << name
                              << "; the picture drawn is in " << QDir::currentPath().toStdString();
            }
        }
    }
}

TEST(IconFaceTest, TheBareMarkIsTheMarkAndAScaledScreenGetsItsOwnDrawing) {
    sharedBackend();
    EXPECT_EQ(pictureOf(IconFace{}, 22),
              appIcon().pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32));
    // A 16 px icon on a screen scaled twice is drawn for 32 px, not blown up from 16.
    const QImage doubled = pictureOf(IconFace::OpenCountOf(3), 16, 2.0);
    EXPECT_EQ(doubled.size(), QSize(32, 32));
    EXPECT_EQ(doubled, pictureOf(IconFace::OpenCountOf(3), 32));
    EXPECT_NE(doubled, pictureOf(IconFace::OpenCountOf(3), 16).scaled(32, 32));
}

}  // namespace
