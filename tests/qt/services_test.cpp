#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <functional>
#include <stdlib.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QAccessible>
#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "backends/qt/app_icon.h"
#include "backends/qt/dbus_menu.h"
#include "backends/qt/menu_builder.h"
#include "backends/qt/menu_placement.h"
#include "backends/qt/message_box.h"
#include "backends/qt/tray_window.h"
#include "backends/qt/xembed_tray_watch.h"
#include "base/language.h"
#include "os/instance_guard.h"
#include "qt_fixture.h"
#include "support/test_files.h"
#include "widgets/menus.h"

namespace {

// --- menus -------------------------------------------------------------------------

class MenuTest : public QtTest {
protected:
    MenuTest() {
        MenuItem& root = menu.items();
        count = root.add("count", "&0: Walk");
        root.addSeparator("n1");
        root.addSeparator("n2");
        sort = root.add("sort", "&Sort");
        sort->add("sortNear", "&Near");
        sort->setEnabled(false);
        options = root.add("options", "&Options");
        shown = options->add("shown", "&Points");
        shown->setChecked(true);
        history = options->add("history", "&History");
        hidden = root.add("hidden", "Hidden");
        hidden->setVisible(false);
        exitItem = root.add("exit", "E&xit");
        exitItem->onChosen = [this] { ++exitClicks; };
    }

    PopupMenu menu{"menu"};
    MenuItem* count;
    MenuItem* sort;
    MenuItem* options;
    MenuItem* shown;
    MenuItem* history;
    MenuItem* hidden;
    MenuItem* exitItem;
    int exitClicks = 0;
};

TEST_F(MenuTest, BuiltMenuMirrorsTheModelTree) {
    auto built = buildMenu(menu.items());
    const QList<QAction*> actions = built->actions();
    ASSERT_EQ(actions.size(), 6);  // the invisible item is left out

    EXPECT_EQ(actions[0]->text(), "&0: Walk");
    EXPECT_EQ(menuItemOf(actions[0]), count);
    // Two separators in a row stay two: the program's layout is its own.
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_FALSE(built->separatorsCollapsible());

    EXPECT_EQ(actions[3]->text(), "&Sort");
    ASSERT_NE(actions[3]->menu(), nullptr);
    EXPECT_FALSE(actions[3]->isEnabled());

    QMenu* optionsMenu = actions[4]->menu();
    ASSERT_NE(optionsMenu, nullptr);
    EXPECT_TRUE(actions[4]->isEnabled());
    ASSERT_EQ(optionsMenu->actions().size(), 2);
    QAction* shownAction = optionsMenu->actions()[0];
    QAction* historyAction = optionsMenu->actions()[1];
    EXPECT_TRUE(shownAction->isCheckable() && shownAction->isChecked());
    EXPECT_FALSE(historyAction->isCheckable());
    EXPECT_EQ(menuItemOf(historyAction), history);

    EXPECT_EQ(actions[5]->text(), "E&xit");
    EXPECT_EQ(menuItemOf(actions[5]), exitItem);
}

// A screen reader hears each item's caption as it shows, less the accelerator marker;
// the count items keep their points. Walked as a reader does, from the menu down.
TEST_F(MenuTest, EachItemIsSpokenWithoutItsAcceleratorMarker) {
    PopupMenu spoken{"spoken"};
    MenuItem& root = spoken.items();
    struct Row {
        const char* caption;
        const char* name;
    };
    const Row rows[] = {
        {"&0: 散歩\u30005点", "0: 散歩\u30005点"},
        {"&1: Walk  12 pt", "1: Walk  12 pt"},
        {"終了(&X)", "終了"},
        {"登録・修正・削除(&R)", "登録・修正・削除"},
        {"E&xit", "Exit"},
        {"Tom && Jerry(&T)", "Tom & Jerry"},
        {"(&1) の前", "(1) の前"},
        {"Plain", "Plain"},
    };
    for (const Row& row : rows) {
        root.add(row.caption, row.caption);
    }
    MenuItem* submenu = root.add("options", "オプション(&O)");
    MenuItem* checked = submenu->add("shown", "&Points");
    checked->setChecked(true);
    root.items()[2]->setEnabled(false);

    auto built = buildMenu(spoken.items());
    QAccessibleInterface* menuAccessible = QAccessible::queryAccessibleInterface(built.get());
    ASSERT_NE(menuAccessible, nullptr);
    ASSERT_EQ(menuAccessible->childCount(), static_cast<int>(std::size(rows)) + 1);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].caption);
        QAccessibleInterface* item = menuAccessible->child(static_cast<int>(i));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->role(), QAccessible::MenuItem);
        EXPECT_EQ(item->text(QAccessible::Name), rows[i].name);
        EXPECT_EQ(item->parent()->object(), built.get());
        EXPECT_EQ(item->state().disabled, i == 2);
        // What shows is untouched.
        EXPECT_EQ(built->actions()[static_cast<int>(i)]->text(), rows[i].caption);
    }
    QAccessibleInterface* options = menuAccessible->child(static_cast<int>(std::size(rows)));
    EXPECT_EQ(options->text(QAccessible::Name), "オプション");
    ASSERT_EQ(options->childCount(), 1);
    QAccessibleInterface* optionsMenu = options->child(0);
    ASSERT_NE(optionsMenu, nullptr);
    EXPECT_EQ(optionsMenu->role(), QAccessible::PopupMenu);
    QAccessibleInterface* points = optionsMenu->child(0);
    EXPECT_EQ(points->text(QAccessible::Name), "Points");
    EXPECT_TRUE(points->state().checked);
    // The submenu leads back to the item that opens it.
    EXPECT_EQ(optionsMenu->parent(), options);
}

// Answers the next popup from inside its own loop, as a user would.
void whenPopupShows(std::function<void(QMenu&)> act) {
    QTimer::singleShot(0, [act] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(popup, nullptr);
        act(*popup);
    });
}

TEST_F(MenuTest, PopupReturnsTheChosenItemWithoutRunningIt) {
    whenPopupShows([](QMenu& popup) { QTest::keyClick(&popup, Qt::Key_X); });
    EXPECT_EQ(backend.popupMenu(menu, {40, 50}), exitItem);
    EXPECT_EQ(exitClicks, 0) << "the program runs it once the menu has gone";

    whenPopupShows([](QMenu& popup) { QTest::keyClick(&popup, Qt::Key_Escape); });
    EXPECT_EQ(backend.popupMenu(menu, {40, 50}), nullptr);
}

TEST_F(MenuTest, DisabledSubmenuDoesNotOpen) {
    whenPopupShows([](QMenu& popup) {
        QTest::keyClick(&popup, Qt::Key_S);
        // Still the top menu: no submenu popped up over it.
        EXPECT_EQ(QApplication::activePopupWidget(), &popup);
        QTest::keyClick(&popup, Qt::Key_Escape);
    });
    EXPECT_EQ(backend.popupMenu(menu, {0, 0}), nullptr);
}

// A host's click runs from the loop; a panel that restarts takes the menu object away
// meanwhile, and the click must then run nothing.
TEST_F(MenuTest, AHostsClickRunsFromTheLoopAndNotAfterTheMenuIsGone) {
    std::vector<std::string> chosen;
    auto* hostMenu = new DBusMenu(
        menu, [&](MenuItem& item) { chosen.push_back(item.caption()); }, [] {});
    // No bus in these tests: the replies go nowhere, the menu acts all the same.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const auto call = [&](const char* member, const QList<QVariant>& args) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.example.Host"), DBusMenu::path(),
            QStringLiteral("com.canonical.dbusmenu"), QLatin1String(member));
        message.setArguments(args);
        EXPECT_TRUE(hostMenu->handleMessage(message, bus)) << member;
    };
    const auto click = [&] {
        // The count item is the menu's first, id 1.
        call("Event", {1, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    };
    call("GetLayout", {0, -1, QStringList()});

    click();
    EXPECT_TRUE(chosen.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(chosen, std::vector<std::string>{"&0: Walk"});

    click();
    delete hostMenu;
    QCoreApplication::processEvents();
    EXPECT_EQ(chosen.size(), 1u);
}

// The screen is the number after the display's, not after any dot in a host name.
TEST(XEmbedTrayWatch, TheScreenComesFromTheDisplayNamesOwnPlace) {
    const struct {
        const char* display;
        int screen;
    } cases[] = {
        {":0", 0},
        {":0.1", 1},
        {"192.168.1.5:0", 0},
        {"192.168.1.5:0.2", 2},
        {"desk.example.org:10", 0},
        {"unix:1.1", 1},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display ? c.display : "(unset)");
        EXPECT_EQ(XScreenOfDisplay(c.display), c.screen);
    }
}

// A menu opens beside what it belongs to, never over it, and stays on the screen.
TEST(MenuPlacement, OpensBesideTheAnchorOnTheSideWithRoom) {
    const QRect screen(0, 0, 1024, 768);
    // Too low for the menu above or below an icon: a vertical panel's case.
    const QRect lowScreen(0, 0, 1024, 250);
    struct Case {
        const char* where;
        QRect screen;
        QRect anchor;
        QPoint expected;
    };
    const Case cases[] = {
        // A tray at the bottom right: above the icon, pushed left to fit.
        {"bottom right", screen, {1000, 740, 24, 24}, {824, 500}},
        // A tray at the top right: below it.
        {"top right", screen, {1000, 4, 24, 24}, {824, 28}},
        {"top left", screen, {0, 0, 24, 24}, {0, 24}},
        {"left edge", lowScreen, {0, 100, 24, 24}, {24, 10}},
        {"right edge", lowScreen, {1000, 100, 24, 24}, {800, 10}},
        // Only the pointer is known: the menu leaves its pixel free.
        {"pointer", screen, {500, 700, 1, 1}, {500, 460}},
        // A host's point inside a bottom or top panel, outside the free area: the menu
        // ends at the panel's edge, off the icon.
        {"in a bottom panel", {0, 0, 1024, 736}, {900, 750, 1, 1}, {824, 496}},
        {"in a top panel", {0, 32, 1024, 736}, {900, 10, 1, 1}, {824, 32}},
        // Any point a client sends: no overflow, the menu in the corner it points to.
        {"far away", screen, {INT_MAX - 1, INT_MAX - 1, 1, 1}, {824, 528}},
        {"far before", screen, {-1000000, -1000000, 1, 1}, {0, 0}},
    };
    const QSize menu(200, 240);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const QPoint at = menuPositionBeside(c.anchor, menu, c.screen);
        EXPECT_EQ(at.x(), c.expected.x());
        EXPECT_EQ(at.y(), c.expected.y());
        const QRect placed(at, menu);
        EXPECT_FALSE(placed.intersects(c.anchor));
        EXPECT_TRUE(c.screen.contains(placed));
    }
}

TEST_F(MenuTest, APressOnTheIconWhileAMenuIsOpenOnlyClosesIt) {
    backend.showTrayIcon({"Plaudex", "MAINICON", IconFace{}});
    bool noReplay = false;
    whenPopupShows([&](QMenu& popup) {
        noReplay = popup.testAttribute(Qt::WA_NoMouseReplay);
        emit backend.trayIcon()->activated(QSystemTrayIcon::Trigger);
    });
    EXPECT_EQ(backend.popupMenu(menu, {40, 50}), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(recorded.events.empty());
    // The closing press goes no further, so it cannot reach the icon again.
    EXPECT_TRUE(noReplay);

    // With no menu open, the same press is delivered.
    emit backend.trayIcon()->activated(QSystemTrayIcon::Trigger);
    QApplication::processEvents();
    EXPECT_EQ(recorded.events, std::vector<std::string>{"press left guarded"});
    backend.hideTrayIcon();
}

// --- message boxes -----------------------------------------------------------------

MessageBoxRequest question(BoxButtons buttons) {
    MessageBoxRequest request;
    request.kind = MessageBoxRequest::Kind::Question;
    request.caption = "Plaudexカウンタ";
    request.text = "goal\r\n（Walk）\r\n\r\nreset?";
    request.buttons = buttons;
    return request;
}

MessageBoxRequest plain(MessageBoxRequest::Kind kind) {
    MessageBoxRequest request;
    request.kind = kind;
    request.caption = "Plaudexカウンタ";
    request.text = "x";
    return request;
}

QStringList buttonTexts(const QMessageBox& box) {
    QStringList texts;
    for (QAbstractButton* button : box.buttons()) {
        texts << button->text();
    }
    return texts;
}

// A desktop whose convention puts Cancel first and Yes last.
class GnomeButtonOrder : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_DialogButtonLayout) {
            return QDialogButtonBox::GnomeLayout;
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The buttons in the order they are laid out on screen, left to right, on a desktop
// that would reorder standard buttons.
QStringList buttonsOnScreen(QMessageBox& box) {
    GnomeButtonOrder style;
    box.setStyle(&style);
    for (QWidget* child : box.findChildren<QWidget*>()) {
        child->setStyle(&style);
    }
    box.show();
    QList<QAbstractButton*> buttons = box.buttons();
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    QStringList texts;
    for (QAbstractButton* button : buttons) {
        texts << button->text();
    }
    box.hide();
    for (QWidget* child : box.findChildren<QWidget*>()) {
        child->setStyle(nullptr);
    }
    box.setStyle(nullptr);
    return texts;
}

class MessageBoxTest : public QtTest {};

TEST_F(MessageBoxTest, BoxesShowTheirButtonsIconAndDefault) {
    struct Case {
        const char* name;
        MessageBoxRequest request;
        QStringList buttons;
        QString defaultButton;
        BoxAnswer escape;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {"goal question",
         question(BoxButtons::YesNoCancel),
         {"はい(&Y)", "いいえ(&N)", "キャンセル"},
         "はい(&Y)",
         BoxAnswer::Cancel,
         QMessageBox::NoIcon},
        {"yes or no",
         question(BoxButtons::YesNo),
         {"はい(&Y)", "いいえ(&N)"},
         "はい(&Y)",
         BoxAnswer::No,
         QMessageBox::NoIcon},
        {"plain",
         plain(MessageBoxRequest::Kind::Plain),
         {"OK"},
         "OK",
         BoxAnswer::Ok,
         QMessageBox::NoIcon},
        {"error",
         plain(MessageBoxRequest::Kind::Error),
         {"OK"},
         "OK",
         BoxAnswer::Ok,
         QMessageBox::Critical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto box = buildMessageBox(c.request);
        EXPECT_EQ(box->windowTitle(), "Plaudexカウンタ");
        EXPECT_EQ(box->icon(), c.icon);
        EXPECT_EQ(buttonTexts(*box), c.buttons);
        EXPECT_EQ(buttonsOnScreen(*box), c.buttons);
        ASSERT_NE(box->defaultButton(), nullptr);
        EXPECT_EQ(box->defaultButton()->text(), c.defaultButton);
        ASSERT_NE(box->escapeButton(), nullptr);
        box->escapeButton()->click();
        EXPECT_EQ(messageBoxResult(*box), c.escape);
    }
}

TEST_F(MessageBoxTest, EachButtonAnswersItsResult) {
    auto box = buildMessageBox(question(BoxButtons::YesNoCancel));
    const BoxAnswer expected[] = {BoxAnswer::Yes, BoxAnswer::No, BoxAnswer::Cancel};
    for (int i = 0; i < 3; ++i) {
        box->buttons()[i]->click();
        EXPECT_EQ(messageBoxResult(*box), expected[i]) << i;
    }
}

TEST_F(MessageBoxTest, TextIsPlainWithLineBreaks) {
    auto box = buildMessageBox(question(BoxButtons::YesNoCancel));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), "goal\n（Walk）\n\nreset?");
}

TEST_F(MessageBoxTest, KeysAndTheCloseButtonAnswerTheirButtons) {
    const auto request = question(BoxButtons::YesNoCancel);
    struct Case {
        Qt::Key key;
        BoxAnswer result;
    };
    // The Japanese captions keep the accelerators of the English ones.
    const Case cases[] = {{Qt::Key_Escape, BoxAnswer::Cancel},
                          {Qt::Key_Return, BoxAnswer::Yes},
                          {Qt::Key_Y, BoxAnswer::Yes},
                          {Qt::Key_N, BoxAnswer::No}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QTimer::singleShot(0, [&] { QTest::keyClick(QApplication::activeModalWidget(), c.key); });
        EXPECT_EQ(backend.showMessageBox(request), c.result);
    }
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(backend.showMessageBox(request), BoxAnswer::Cancel);
}

// On an English system the buttons are Qt's own English ones, with their keys.
TEST_F(MessageBoxTest, EnglishBoxesHaveQtsOwnButtons) {
    SetLanguage(Language::English);
    auto box = buildMessageBox(question(BoxButtons::YesNoCancel));
    SetLanguage(Language::Japanese);
    EXPECT_EQ(buttonTexts(*box), (QStringList{"&Yes", "&No", "Cancel"}));
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->defaultButton()->text(), "&Yes");
}

// Qt's own texts (an edit's context menu, say) are in the program's language too.
TEST_F(MessageBoxTest, QtsOwnTextsAreJapanese) {
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Copy"), "コピー(&C)");
}

// --- tray icon and the loop ----------------------------------------------------------

class TrayTest : public QtTest {
protected:
    TrayTest() { backend.showTrayIcon({"Plaudexカウンタ", "MAINICON", IconFace{}}); }
    ~TrayTest() override { backend.hideTrayIcon(); }
};

TEST_F(TrayTest, IconShowsOurMarkWithoutTipOrMenu) {
    QSystemTrayIcon* tray = backend.trayIcon();
    ASSERT_NE(tray, nullptr);
    EXPECT_FALSE(tray->icon().isNull());
    EXPECT_FALSE(tray->icon().pixmap(16, 16).isNull());
    EXPECT_TRUE(tray->toolTip().isEmpty());
    EXPECT_EQ(tray->contextMenu(), nullptr);

    backend.hideTrayIcon();
    EXPECT_EQ(backend.trayIcon(), nullptr);
}

TEST_F(QtTest, TheMarkIsDrawnFromTheNearestDrawingAtEachSize) {
    const QIcon icon = appIcon();
    EXPECT_EQ(icon.availableSizes().size(), 7);
    const struct {
        int asked;
        int drawing;  // the PNG it comes from
        int given;
    } cases[] = {{16, 16, 16}, {22, 22, 22}, {20, 22, 20}, {64, 64, 64}, {100, 64, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        const QImage drawn = icon.pixmap(c.asked, c.asked).toImage();
        ASSERT_EQ(drawn.size(), QSize(c.given, c.given));
        const QImage drawing =
            QPixmap(QStringLiteral(":/plaudex/icon/%1.png").arg(c.drawing))
                .scaled(c.given, c.given, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                .toImage();
        EXPECT_FALSE(drawing.isNull());
        EXPECT_TRUE(drawn == drawing);
    }
    EXPECT_TRUE(appIcon(QStringLiteral("OTHER")).isNull());
}

TEST_F(TrayTest, ActivationsArriveAsPressesAfterThePress) {
    struct Case {
        QSystemTrayIcon::ActivationReason reason;
        const char* press;
    };
    // A double click is no press of its own: its first click was one.
    const Case cases[] = {
        {QSystemTrayIcon::Trigger, "press left guarded"},
        {QSystemTrayIcon::Context, "press right guarded"},
        {QSystemTrayIcon::MiddleClick, "press middle guarded"},
        {QSystemTrayIcon::DoubleClick, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        recorded.events.clear();
        emit backend.trayIcon()->activated(c.reason);
        // Not inside the press: the menu it opens must not run in the tray's event.
        EXPECT_TRUE(recorded.events.empty());
        QApplication::processEvents();
        EXPECT_EQ(recorded.events,
                  c.press ? std::vector<std::string>{c.press} : std::vector<std::string>{});
    }
}

TEST_F(TrayTest, SignalsAskTheProgramToCloseOncePerSignal) {
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        Application run(backend);
        int closes = 0;
        run.onClose = [&] { ++closes; };
        std::raise(signalNumber);
        EXPECT_EQ(closes, 0);  // nothing runs inside the handler
        QApplication::processEvents();
        EXPECT_EQ(closes, 1);
        EXPECT_TRUE(run.terminated());
        // Once closed, a further signal finds nothing left to close.
        std::raise(SIGTERM);
        QApplication::processEvents();
        EXPECT_EQ(closes, 1);
    }
    backend.attach(&app);
}

// Without a tray the program shows a window of its own; a tray that comes takes over.
TEST_F(TrayTest, WithoutATrayAWindowStandsInForTheIcon) {
    int closes = 0;
    app.onClose = [&] { ++closes; };
    backend.setTrayProbe([] { return false; });
    TrayWindow* window = backend.trayWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(backend.trayIcon(), nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Plaudexカウンタ");

    // Each button is a press on the icon with its button.
    struct Case {
        TrayWindow::Menu menu;
        const char* press;
    };
    for (const Case& c : {Case{TrayWindow::Menu::Left, "press left guarded"},
                          Case{TrayWindow::Menu::Right, "press right guarded"}}) {
        recorded.events.clear();
        QTest::mouseClick(window->button(c.menu), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(recorded.events, std::vector<std::string>{c.press});
    }

    // The menu opens under its button, whatever point it was asked for.
    PopupMenu menu("menu");
    menu.items().add("item", "&Item");
    QRect placed;
    whenPopupShows([&](QMenu& popup) {
        placed = popup.geometry();
        popup.close();
    });
    backend.popupMenu(menu, {0, 0});
    const QRect button = window->buttonRect(TrayWindow::Menu::Right);
    EXPECT_EQ(placed.top(), button.bottom() + 1);
    EXPECT_EQ(placed.left(), button.left());

    // Closing the window is Exit.
    window->close();
    QApplication::processEvents();
    EXPECT_EQ(closes, 1);

    backend.setTrayProbe([] { return true; });
    EXPECT_EQ(backend.trayWindow(), nullptr);
    ASSERT_NE(backend.trayIcon(), nullptr);
    EXPECT_TRUE(backend.trayIcon()->isVisible());
}

// Counts the timer events of every object in the process.
class TimerCounter : public QObject {
public:
    TimerCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~TimerCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            ++count;
        }
        return false;
    }
    int count = 0;
};

// At rest the program waits for the tray's and the bus's events: no timer wakes it,
// whether the icon sits in a tray or the window stands in for it.
TEST_F(TrayTest, NoTimerRunsOnceTheIconIsPlaced) {
    for (const bool trayThere : {true, false}) {
        SCOPED_TRACE(trayThere);
        backend.setTrayProbe([trayThere] { return trayThere; });
        EXPECT_EQ(backend.trayIcon() != nullptr, trayThere);
        EXPECT_EQ(backend.trayWindow() != nullptr, !trayThere);
        QTest::qWait(200);  // what placing the icon queued
        TimerCounter timers;
        QTest::qWait(2500);
        EXPECT_EQ(timers.count, 0);
    }
    backend.setTrayProbe([] { return true; });
}

TEST_F(TrayTest, TheWindowWithoutATrayHasEnglishButtonsOnAnEnglishSystem) {
    SetLanguage(Language::English);
    TrayWindow window(
        "Plaudex Counter", QIcon(), [](TrayWindow::Menu) {}, [] {});
    SetLanguage(Language::Japanese);
    EXPECT_EQ(window.button(TrayWindow::Menu::Left)->text(), "&Count");
    EXPECT_EQ(window.button(TrayWindow::Menu::Right)->text(), "&Manage");
}

// The tooltip follows the icon wherever it is: set before or after it moves.
TEST_F(TrayTest, TheTooltipShowsOnTheIconAndOnTheWindowThatStandsInForIt) {
    const QString tip = QString::fromUtf8("Plaudex\n散歩 30/100\n読書 2/10（11:00 まで待ち）");
    backend.setTrayTooltip(tip.toStdString());
    ASSERT_NE(backend.trayIcon(), nullptr);
    EXPECT_EQ(backend.trayIcon()->toolTip(), tip);

    backend.setTrayProbe([] { return false; });
    ASSERT_NE(backend.trayWindow(), nullptr);
    EXPECT_EQ(backend.trayWindow()->toolTip(), tip);
    const QString changed = QString::fromUtf8("Plaudex\n散歩 31/100");
    backend.setTrayTooltip(changed.toStdString());
    EXPECT_EQ(backend.trayWindow()->toolTip(), changed);
    // Hovered while another window is the active one (the window is rarely active),
    // the tip shows all the same.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_FALSE(backend.trayWindow()->isActiveWindow());
    QWidget* hovered = backend.trayWindow()->button(TrayWindow::Menu::Left);
    QTest::mouseMove(hovered, QPoint(3, 3));
    QTest::mouseMove(hovered, QPoint(4, 4));
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 5000));
    EXPECT_EQ(QToolTip::text(), changed);
    QToolTip::hideText();

    backend.setTrayProbe([] { return true; });
    ASSERT_NE(backend.trayIcon(), nullptr);
    EXPECT_EQ(backend.trayIcon()->toolTip(), changed);
    backend.setTrayTooltip("");
    EXPECT_TRUE(backend.trayIcon()->toolTip().isEmpty());
}

// This test runs with no session bus to be found: a notice says so once, and the
// program goes on without it.
TEST_F(TrayTest, WithoutASessionBusANoticeIsOneLineOnStandardError) {
    testing::internal::CaptureStderr();
    backend.showNotice({1, "散歩", "", "MAINICON", true});
    backend.showNotice({2, "読書", "", "MAINICON", true});
    backend.withdrawNotice(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "plaudex: reminders cannot be shown as notices (no session bus)\n");
}

TEST_F(TrayTest, QuitBeforeRunEndsTheLoopAtOnce) {
    app.terminate();
    backend.run();  // would block for good if the early quit were lost
    SUCCEED();
}

// --- requests of other processes -----------------------------------------------------

// The running copy's channel in folders of the test's own, read by the backend's loop;
// the program's part answers a status at once and keeps a count's answer for later, as a
// count waiting for an open menu does.
class RequestTest : public QtTest {
protected:
    RequestTest() {
        setenv("XDG_STATE_HOME", m_dir.file("state").c_str(), 1);
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        EXPECT_TRUE(AcquireSingleInstance(Name));
        channel = OpenRequestChannel(Name);
        EXPECT_GE(channel, 0);
        backend.setRequestHandler([this](const ChannelRequest& request, auto answer) {
            if (request.verb == Verb::Count) {
                heldAnswer = answer;
            } else {
                answer({0, "status\n", ""});
            }
        });
        backend.watchRequests(channel);
    }
    ~RequestTest() override {
        backend.setRequestHandler(nullptr);
        for (int fd : idle) {
            close(fd);
        }
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("XDG_STATE_HOME");
    }

    // A caller that connects and says nothing.
    int connectIdle() {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = runtime + "/" + Name + ".socket";
        std::copy(path.begin(), path.end(), address.sun_path);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        idle.push_back(fd);
        return fd;
    }
    // Whether the running copy still holds the connection: nothing sent back, not closed.
    static bool stillHeld(int fd) {
        char byte;
        return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN;
    }
    // Asks as another process of ours does, on a thread of its own, while the loop runs.
    AskOutcome ask(Verb verb, ChannelReply& reply) {
        std::atomic<bool> done{false};
        AskOutcome outcome = AskOutcome::NoAnswer;
        std::thread caller([&] {
            outcome = AskRunningCopy(Name, {verb, "0"}, reply, 5000);
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 6000));
        caller.join();
        return outcome;
    }

    static constexpr const char* Name = "plaudex-reader-test";
    TempDir m_dir;
    const std::string runtime = m_dir.file("runtime");
    int channel = -1;
    std::vector<int> idle;
    std::function<void(const ChannelReply&)> heldAnswer;
};

// Idle callers hang on to connections of their own: none of them delays the status asked
// meanwhile, which is answered while they are all still connected and unanswered.
TEST_F(RequestTest, IdleCallersDelayNoOtherCaller) {
    for (int i = 0; i < 5; ++i) {
        connectIdle();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.requestCallers() == 5; }, 2000));
    ChannelReply reply;
    EXPECT_EQ(ask(Verb::Status, reply), AskOutcome::Answered);
    EXPECT_EQ(reply.out, "status\n");
    for (int fd : idle) {
        EXPECT_TRUE(stillHeld(fd)) << "an idle caller was let go first";
    }
    EXPECT_EQ(backend.requestCallers(), 5u);
    // One that hangs up is forgotten; the others are given up once their time is over.
    close(idle.back());
    idle.pop_back();
    EXPECT_TRUE(QTest::qWaitFor([&] { return backend.requestCallers() == 4; }, 1000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return backend.requestCallers() == 0; }, 3000));
}

// A count still waiting for its answer keeps no other caller waiting either.
TEST_F(RequestTest, ACallerWaitingForItsAnswerDelaysNoOtherCaller) {
    std::atomic<bool> counted{false};
    AskOutcome countOutcome = AskOutcome::NoAnswer;
    ChannelReply countReply;
    std::thread counter([&] {
        countOutcome = AskRunningCopy(Name, {Verb::Count, "0"}, countReply, 5000);
        counted = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(heldAnswer); }, 3000));
    ChannelReply reply;
    EXPECT_EQ(ask(Verb::Status, reply), AskOutcome::Answered);
    EXPECT_FALSE(counted) << "the count's caller still waits";
    heldAnswer({0, "counted\n", ""});
    EXPECT_TRUE(QTest::qWaitFor([&] { return counted.load(); }, 3000));
    counter.join();
    EXPECT_EQ(countOutcome, AskOutcome::Answered);
    EXPECT_EQ(countReply.out, "counted\n");
}

}  // namespace
