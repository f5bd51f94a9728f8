#include "backends/qt/tray_window.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/language.h"

namespace {

// Room a title bar takes besides the title: the window's icon and three buttons.
constexpr int kTitleBarButtons = 140;

}  // namespace

TrayWindow::TrayWindow(const QString& title, const QIcon& icon, std::function<void(Menu)> openMenu,
                       std::function<void()> closeRequested)
    : QWidget(nullptr, Qt::Window), m_closeRequested(std::move(closeRequested)) {
    setObjectName(QStringLiteral("TrayWindow"));
    setWindowTitle(title);
    setWindowIcon(icon);
    // The window stands in for the icon and is rarely the active one: its tooltip (where
    // each action stands) shows on hover all the same, as the icon's would.
    setAttribute(Qt::WA_AlwaysShowToolTips);

    m_mark = new QLabel(this);
    m_mark->setPixmap(icon.pixmap(32, 32));
    auto* name = new QLabel(title, this);
    auto* heading = new QHBoxLayout;
    heading->addWidget(m_mark);
    heading->addWidget(name, 1);

    m_left = new QPushButton(QString::fromUtf8(Tr("カウント(&C)")), this);
    m_left->setObjectName(QStringLiteral("countMenuButton"));
    m_right = new QPushButton(QString::fromUtf8(Tr("管理(&M)")), this);
    m_right->setObjectName(QStringLiteral("managementMenuButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_left);
    buttons->addWidget(m_right);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(heading);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Wide enough for the title in a window manager's bold title font beside its
    // buttons: a window as narrow as its two buttons shows the title cut.
    QFont titleFont = font();
    titleFont.setBold(true);
    layout->addStrut(QFontMetrics(titleFont).horizontalAdvance(title) + kTitleBarButtons);

    connect(m_left, &QPushButton::clicked, this, [openMenu] { openMenu(Menu::Left); });
    connect(m_right, &QPushButton::clicked, this, [openMenu] { openMenu(Menu::Right); });
}

TrayWindow::~TrayWindow() = default;

QRect TrayWindow::buttonRect(Menu menu) const {
    const QPushButton* b = button(menu);
    return QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
}

void TrayWindow::setIcon(const QIcon& icon) {
    setWindowIcon(icon);
    m_mark->setPixmap(icon.pixmap(32, 32));
}

QPushButton* TrayWindow::button(Menu menu) const {
    return menu == Menu::Left ? m_left : m_right;
}

void TrayWindow::closeEvent(QCloseEvent* event) {
    // The window is the program's only presence: it goes only when the program ends,
    // or when a tray takes over.
    event->ignore();
    QTimer::singleShot(0, this, [this] { m_closeRequested(); });
}
