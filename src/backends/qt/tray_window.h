#pragma once

#include <functional>
#include <memory>

#include <QWidget>

class QLabel;
class QPushButton;

// The program's stand-in for a tray icon when the desktop has no tray: a small window
// with the icon, the title and one button per menu. A button asks for its menu (the
// count menu is the left one, the management menu the right one) and the menu opens
// under it; the asking must not open the modal menu inside the button's signal. Closing the window
// asks the program to end, as Exit does.
class TrayWindow : public QWidget {
public:
    enum class Menu { Left, Right };

    TrayWindow(const QString& title, const QIcon& icon, std::function<void(Menu)> openMenu,
               std::function<void()> closeRequested);
    ~TrayWindow() override;

    // The screen rectangle of the button for `menu`, which its menu opens beside.
    QRect buttonRect(Menu menu) const;
    QPushButton* button(Menu menu) const;
    // The icon it shows, in its title bar and beside the title.
    void setIcon(const QIcon& icon);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_mark;
    QPushButton* m_left;
    QPushButton* m_right;
    std::function<void()> m_closeRequested;
};
