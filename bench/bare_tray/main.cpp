// The smallest Qt tray program there is: one icon (ours, from the same SVG) and a menu
// with one item. plaudex's start-up time and memory are measured against it.
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QMenu menu;
    menu.addAction(QStringLiteral("Exit"), &app, &QCoreApplication::quit);

    QSystemTrayIcon tray(QIcon(QStringLiteral(":/plaudex/plaudex.svg")));
    tray.setContextMenu(&menu);
    tray.show();
    return QApplication::exec();
}
