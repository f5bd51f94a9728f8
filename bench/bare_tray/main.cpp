// The smallest Qt tray program there is: one icon (ours, the same PNGs drawn from the SVG at
// build time) and a menu with one item. plaudex's start-up time and memory are measured
// against it.
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    Q_INIT_RESOURCE(plaudex_icon);

    QMenu menu;
    menu.addAction(QStringLiteral("Exit"), &app, &QCoreApplication::quit);

    QIcon icon;
    for (int size : {16, 22, 24, 32, 44, 48, 64}) {
        icon.addPixmap(QPixmap(QStringLiteral(":/plaudex/icon/%1.png").arg(size)));
    }
    QSystemTrayIcon tray(icon);
    tray.setContextMenu(&menu);
    tray.show();
    return QApplication::exec();
}
