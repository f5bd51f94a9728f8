// The notification client and the icon's item on a private session bus (the test runs
// under dbus-run-session), against a stand-in notification server on a connection of its
// own. The stand-in answers as the protocol's servers do; a real server (dunst)
// is for the end-to-end tests.
#include <atomic>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QAction>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "backends/qt/app_icon.h"
#include "backends/qt/notification_client.h"
#include "backends/qt/sni_item.h"
#include "base/language.h"
#include "qt_fixture.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// A notification server as small as the tests need: it records every call, gives ids
// from 1 (or keeps the one a notice replaces) and answers GetCapabilities as told.
class FakeServer : public QDBusVirtualObject {
public:
    explicit FakeServer(QStringList capabilities)
        : m_capabilities(std::move(capabilities)),
          m_connection(QDBusConnection::connectToBus(
              QDBusConnection::SessionBus, QStringLiteral("fake-server-%1").arg(++s_serial))) {}

    ~FakeServer() override {
        if (m_connection.isConnected()) {
            m_connection.unregisterService(kService);
            m_connection.unregisterObject(kPath);
        }
        QDBusConnection::disconnectFromBus(m_connection.name());
    }

    bool start() {
        return m_connection.registerVirtualObject(kPath, this) &&
               m_connection.registerService(kService);
    }

    // Calls of `member` received so far.
    std::vector<QDBusMessage> calls(const QString& member) const {
        const std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<QDBusMessage> found;
        for (const QDBusMessage& call : m_calls) {
            if (call.member() == member) {
                found.push_back(call);
            }
        }
        return found;
    }
    bool waitForCalls(const QString& member, std::size_t count) const {
        return QTest::qWaitFor([&] { return calls(member).size() >= count; }, 5000);
    }

    // What a person's click makes the server say: to the program that sent the notice
    // alone, as dunst says it.
    void emitSignal(const QString& name, const QVariantList& arguments) {
        const QString client = [&] {
            const std::lock_guard<std::mutex> lock(m_mutex);
            return m_client;
        }();
        QDBusMessage signal =
            client.isEmpty() ? QDBusMessage::createSignal(kPath, kService, name)
                             : QDBusMessage::createTargetedSignal(client, kPath, kService, name);
        signal.setArguments(arguments);
        m_connection.send(signal);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back(message);
            m_client = message.service();
        }
        const QString member = message.member();
        if (member == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QVariant(m_capabilities)));
        } else if (member == QLatin1String("Notify")) {
            const uint replaces = message.arguments().value(1).toUInt();
            connection.send(message.createReply(replaces ? replaces : ++m_lastId));
        } else if (member == QLatin1String("CloseNotification")) {
            connection.send(message.createReply());
            emitSignal(QStringLiteral("NotificationClosed"),
                       {message.arguments().value(0).toUInt(), 3u});
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        }
        return true;
    }

private:
    static inline int s_serial = 0;
    QStringList m_capabilities;
    QDBusConnection m_connection;
    mutable std::mutex m_mutex;
    std::vector<QDBusMessage> m_calls;
    QString m_client;
    std::atomic<uint> m_lastId{0};
};

class NotificationTest : public QtTest {
protected:
    ~NotificationTest() override {
        // Every test leaves no notice of ours behind, so the next starts afresh.
        for (int id : {1, 2, 3}) {
            backend.withdrawNotice(id);
        }
        settle();
    }

    // Until the server has answered every call.
    void settle() {
        if (NotificationClient* client = backend.notificationClient()) {
            EXPECT_TRUE(QTest::qWaitFor([client] { return client->callsUnanswered() == 0; }, 5000));
        }
    }

    std::vector<std::string>& events = recorded.events;
};

QStringList actionsOf(const QDBusMessage& notify) {
    return notify.arguments().value(5).toStringList();
}

QVariantMap hintsOf(const QDBusMessage& notify) {
    return qdbus_cast<QVariantMap>(notify.arguments().value(6));
}

TEST_F(NotificationTest, ANoticeCarriesOurEntryIconAndButtonAndIsReplacedThenClosed) {
    FakeServer server({"actions", "body", "body-markup"});
    ASSERT_TRUE(server.start());
    backend.showNotice({2, "散歩 <&>", "今日はまだです <b>", "MAINICON", true});
    ASSERT_TRUE(server.waitForCalls("Notify", 1));
    const QDBusMessage first = server.calls("Notify")[0];
    const QVariantList args = first.arguments();
    ASSERT_EQ(args.size(), 8);
    // The name the desktop entry gives, for a server that finds no entry installed.
    EXPECT_EQ(args[0].toString(), QString::fromUtf8("Plaudexカウンタ"));
    EXPECT_EQ(args[1].toUInt(), 0u);
    EXPECT_EQ(args[3].toString(), QString::fromUtf8("散歩 <&>"));
    // The server reads the body as markup: what the program wrote shows as written.
    EXPECT_EQ(args[4].toString(), QString::fromUtf8("今日はまだです &lt;b&gt;"));
    EXPECT_EQ(actionsOf(first), (QStringList{"default", QString::fromUtf8("カウントメニューを開く"),
                                             "count", QString::fromUtf8("カウント")}));
    EXPECT_EQ(args[7].toInt(), -1);
    const QVariantMap hints = hintsOf(first);
    EXPECT_EQ(hints.value("desktop-entry").toString(), PLAUDEX_APP_ID);
    ASSERT_TRUE(hints.contains("image-data"));
    const QDBusArgument image = hints.value("image-data").value<QDBusArgument>();
    EXPECT_EQ(image.currentSignature(), "(iiibiiay)");

    // Shown again (its text changed): it replaces the one on screen.
    backend.showNotice({2, "散歩", "2", "MAINICON", true});
    ASSERT_TRUE(server.waitForCalls("Notify", 2));
    EXPECT_EQ(server.calls("Notify")[1].arguments().value(1).toUInt(), 1u);

    backend.withdrawNotice(2);
    ASSERT_TRUE(server.waitForCalls("CloseNotification", 1));
    EXPECT_EQ(server.calls("CloseNotification")[0].arguments().value(0).toUInt(), 1u);
    settle();
    // Asked once for the two notices shown while one was on screen.
    EXPECT_EQ(server.calls("GetCapabilities").size(), 1u);
}

TEST_F(NotificationTest, AServerWithoutActionsGetsNoButtonAndPlainText) {
    FakeServer server({"body"});
    ASSERT_TRUE(server.start());
    backend.showNotice({1, "Walk", "Not counted <yet>", "MAINICON", true});
    ASSERT_TRUE(server.waitForCalls("Notify", 1));
    const QDBusMessage notify = server.calls("Notify")[0];
    EXPECT_TRUE(actionsOf(notify).isEmpty());
    EXPECT_EQ(notify.arguments().value(4).toString(), "Not counted <yet>");
}

TEST_F(NotificationTest, EnglishButtonsOnAnEnglishSystem) {
    FakeServer server({"actions", "body"});
    ASSERT_TRUE(server.start());
    // The language holds for the whole run, as the program chooses it once.
    SetLanguage(Language::English);
    backend.showNotice({1, "Walk", "", "MAINICON", true});
    const bool sent = server.waitForCalls("Notify", 1);
    SetLanguage(Language::Japanese);
    ASSERT_TRUE(sent);
    EXPECT_EQ(actionsOf(server.calls("Notify")[0]),
              (QStringList{"default", "Open the count menu", "count", "Count"}));
}

TEST_F(NotificationTest, TheButtonAndAClickReachTheProgramAndOthersNoticesDoNot) {
    FakeServer server({"actions", "body"});
    ASSERT_TRUE(server.start());
    backend.showNotice({3, "散歩", "", "MAINICON", true});
    ASSERT_TRUE(server.waitForCalls("Notify", 1));
    settle();
    // Another program's notice (id 77) and a key we never offered change nothing.
    server.emitSignal("ActionInvoked", {77u, QStringLiteral("count")});
    server.emitSignal("ActionInvoked", {1u, QStringLiteral("snooze")});
    server.emitSignal("ActionInvoked", {1u, QStringLiteral("count")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() >= 1; }, 5000));
    server.emitSignal("ActionInvoked", {1u, QStringLiteral("default")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() >= 2; }, 5000));
    EXPECT_EQ(events, (std::vector<std::string>{"count 3 guarded", "click 3 guarded"}));
}

TEST_F(NotificationTest, ANoticeClosedByThePersonIsShownAnewNotReplaced) {
    FakeServer server({"body"});
    ASSERT_TRUE(server.start());
    backend.showNotice({1, "散歩", "", "MAINICON", false});
    ASSERT_TRUE(server.waitForCalls("Notify", 1));
    settle();
    NotificationClient* client = backend.notificationClient();
    ASSERT_TRUE(client->onScreen(1));
    server.emitSignal("NotificationClosed", {1u, 2u});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client->onScreen(1); }, 5000));
    backend.showNotice({1, "散歩", "", "MAINICON", false});
    ASSERT_TRUE(server.waitForCalls("Notify", 2));
    EXPECT_EQ(server.calls("Notify")[1].arguments().value(1).toUInt(), 0u);
}

TEST_F(NotificationTest, ChangesWhileTheServerHasNotAnsweredYetKeepTheirOrder) {
    FakeServer server({"body"});
    ASSERT_TRUE(server.start());
    // Shown and withdrawn before the server was even asked what it can do: nothing goes.
    backend.showNotice({2, "散歩", "", "MAINICON", false});
    backend.withdrawNotice(2);
    settle();
    EXPECT_TRUE(server.calls("Notify").empty());

    // With one notice on screen the server's abilities are known, so the next goes at
    // once; withdrawn while on its way, it is closed as soon as its id is known.
    backend.showNotice({1, "読書", "", "MAINICON", false});
    ASSERT_TRUE(server.waitForCalls("Notify", 1));
    settle();
    backend.showNotice({2, "散歩", "", "MAINICON", false});
    backend.withdrawNotice(2);
    ASSERT_TRUE(server.waitForCalls("CloseNotification", 1));
    EXPECT_EQ(server.calls("CloseNotification")[0].arguments().value(0).toUInt(),
              server.calls("Notify").size());
    // Shown twice while the first is on its way: the second replaces the first.
    backend.showNotice({3, "運動", "first", "MAINICON", false});
    backend.showNotice({3, "運動", "second", "MAINICON", false});
    ASSERT_TRUE(server.waitForCalls("Notify", 4));
    const auto notified = server.calls("Notify");
    EXPECT_EQ(notified[3].arguments().value(4).toString(), "second");
    EXPECT_EQ(notified[3].arguments().value(1).toUInt(), 3u);
}

TEST_F(NotificationTest, NoServerOnTheBusIsOneLineOnStandardErrorAndNothingElse) {
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value());
    testing::internal::CaptureStderr();
    for (int id : {1, 2}) {
        backend.showNotice({id, "散歩", "", "MAINICON", true});
        settle();
    }
    backend.withdrawNotice(1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
              "plaudex: reminders cannot be shown as notices (no notification server on the "
              "session bus)\n");
    // The program hears of each notice that did not show, so it can say it otherwise.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() >= 2; }, 5000));
    EXPECT_EQ(events, (std::vector<std::string>{"unseen 1 guarded", "unseen 2 guarded"}));
}

// A notice that needs looking at (a merge that left something to check) is critical: it
// stays until the person closes it. One that went well is said in passing, as reminders.
TEST_F(NotificationTest, ANoticeThatNeedsLookingAtIsCriticalAndStays) {
    FakeServer server({"actions", "body"});
    ASSERT_TRUE(server.start());
    Notice look{1, "同期したファイルを確かめてください", "本文", "MAINICON", false, true};
    backend.showNotice(look);
    backend.showNotice({2, "同期したファイルを取り込みました", "本文", "MAINICON", false});
    ASSERT_TRUE(server.waitForCalls("Notify", 2));
    const auto notified = server.calls("Notify");
    const QVariantMap critical = hintsOf(notified[0]);
    EXPECT_EQ(critical.value("urgency").toInt(), 2);
    EXPECT_TRUE(critical.value("resident").toBool());
    EXPECT_EQ(notified[0].arguments().value(7).toInt(), 0) << "never expires by itself";
    const QVariantMap passing = hintsOf(notified[1]);
    EXPECT_EQ(passing.value("urgency").toInt(), 1);
    EXPECT_FALSE(passing.contains("resident"));
    EXPECT_EQ(notified[1].arguments().value(7).toInt(), -1);
    EXPECT_TRUE(events.empty());
}

// A reminder stays until the program takes it away: it never expires, a press leaves it
// (resident), and a server that comes anew gets it again, once; one the person closed
// does not come back.
TEST_F(NotificationTest, AReminderStaysAndComesBackWithAServerThatRestarts) {
    auto server = std::make_unique<FakeServer>(QStringList{"actions", "body"});
    ASSERT_TRUE(server->start());
    Notice reminder{1, "散歩", "今日はまだです", "MAINICON", true};
    reminder.stays = true;
    backend.showNotice(reminder);
    ASSERT_TRUE(server->waitForCalls("Notify", 1));
    const QDBusMessage first = server->calls("Notify")[0];
    EXPECT_EQ(first.arguments().value(7).toInt(), 0) << "never expires by itself";
    EXPECT_TRUE(hintsOf(first).value("resident").toBool());
    EXPECT_EQ(hintsOf(first).value("urgency").toInt(), 1) << "no more than normal";
    settle();

    // The server crashes and another starts.
    server.reset();
    server = std::make_unique<FakeServer>(QStringList{"actions", "body"});
    ASSERT_TRUE(server->start());
    ASSERT_TRUE(server->waitForCalls("Notify", 1));
    settle();
    QTest::qWait(200);
    ASSERT_EQ(server->calls("Notify").size(), 1u) << "once";
    EXPECT_EQ(server->calls("Notify")[0].arguments().value(1).toUInt(), 0u)
        << "a new notice: this server never saw the old one";
    EXPECT_EQ(server->calls("Notify")[0].arguments().value(3).toString(),
              QString::fromUtf8("散歩"));
    ASSERT_TRUE(backend.notificationClient()->onScreen(1));

    // The person closes it; the next server does not bring it back.
    server->emitSignal("NotificationClosed", {1u, 2u});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.notificationClient()->onScreen(1); }, 5000));
    EXPECT_FALSE(backend.notificationClient()->keptForServer(1));
    server.reset();
    server = std::make_unique<FakeServer>(QStringList{"actions", "body"});
    ASSERT_TRUE(server->start());
    QTest::qWait(300);
    EXPECT_TRUE(server->calls("Notify").empty());
}

// xfce4-notifyd closes a notice on any of its buttons, resident or not: the click that
// opened the count menu did not make the reminder done, so it goes up again. A close of
// the person's own (the notice's body or its cross) is theirs.
TEST_F(NotificationTest, AReminderTheServerClosedOnItsClickGoesUpAgain) {
    FakeServer server({"actions", "body"});
    ASSERT_TRUE(server.start());
    Notice reminder{3, "散歩", "今日はまだです", "MAINICON", true};
    reminder.stays = true;
    backend.showNotice(reminder);
    ASSERT_TRUE(server.waitForCalls("Notify", 1));
    settle();
    server.emitSignal("ActionInvoked", {1u, QStringLiteral("default")});
    server.emitSignal("NotificationClosed", {1u, 2u});
    ASSERT_TRUE(server.waitForCalls("Notify", 2));
    settle();
    EXPECT_EQ(server.calls("Notify")[1].arguments().value(3).toString(), QString::fromUtf8("散歩"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.empty(); }, 5000));
    EXPECT_EQ(events, std::vector<std::string>{"click 3 guarded"});

    // Closed by the person: gone.
    server.emitSignal("NotificationClosed", {2u, 2u});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.notificationClient()->onScreen(3); }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(server.calls("Notify").size(), 2u);
}

// A run killed with reminders up leaves them on screen for good (they never expire); the
// next run takes them away at its start, on the same server only.
TEST_F(NotificationTest, NoticesLeftByAKilledRunGoAtTheNextStart) {
    FakeServer server({"actions", "body"});
    ASSERT_TRUE(server.start());
    QTemporaryDir folder;
    const std::string record = folder.filePath("notices").toStdString();
    const auto client = [] {
        return std::make_unique<NotificationClient>(
            QDBusConnection::sessionBus(), [](int) {}, [](int) {}, [](int) {});
    };
    auto killed = client();
    killed->keepRecordIn(record);
    Notice reminder{4, "散歩", "今日はまだです", "MAINICON", true};
    reminder.stays = true;
    killed->show(reminder);
    ASSERT_TRUE(server.waitForCalls("Notify", 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return killed->callsUnanswered() == 0; }, 5000));
    ASSERT_TRUE(QFile::exists(QString::fromStdString(record)));
    killed.reset();  // ends without a word to the server
    EXPECT_TRUE(server.calls("CloseNotification").empty());

    auto next = client();
    next->keepRecordIn(record);
    ASSERT_TRUE(server.waitForCalls("CloseNotification", 1));
    EXPECT_EQ(server.calls("CloseNotification")[0].arguments().value(0).toUInt(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return next->callsUnanswered() == 0; }, 5000));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(record))) << "nothing of ours is up now";

    // A record from another bus (an earlier log-on) names nobody's notices here.
    QFile other(QString::fromStdString(record));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("0123456789abcdef0123456789abcdef\n:1.2\n1\n");
    other.close();
    auto later = client();
    later->keepRecordIn(record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return later->callsUnanswered() == 0; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(server.calls("CloseNotification").size(), 1u);
}

// A session whose server starts a few seconds after the program: the reminder that came
// meanwhile shows once the server is there.
TEST_F(NotificationTest, AReminderWithNoServerYetShowsWhenOneStarts) {
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value());
    Notice reminder{2, "散歩", "今日はまだです", "MAINICON", true};
    reminder.stays = true;
    testing::internal::CaptureStderr();
    backend.showNotice(reminder);
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.empty(); }, 5000));
    FakeServer server({"actions", "body"});
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(server.waitForCalls("Notify", 1));
    settle();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no notification server"), std::string::npos) << said;
    EXPECT_NE(said.find("a notification server appeared"), std::string::npos) << said;
    EXPECT_EQ(server.calls("Notify").size(), 1u);
    // Withdrawn, it is closed and no longer kept for the next server.
    backend.withdrawNotice(2);
    ASSERT_TRUE(server.waitForCalls("CloseNotification", 1));
    EXPECT_FALSE(backend.notificationClient()->keptForServer(2));
}

// The icon's item tells hosts its tooltip: the title, then the lines, and a signal
// when they change.
TEST(SniToolTip, CarriesTheTitleAndTheLinesAndTellsHostsOfAChange) {
    sharedBackend();
    SniItem item(QStringLiteral("Plaudex"), QIcon(), [](SniItem::Press, QPoint) {});
    ASSERT_TRUE(item.publish());
    QDBusConnection host =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-host"));
    int changes = 0;
    QAction relay;
    QObject::connect(&relay, &QAction::triggered, [&] { ++changes; });
    host.connect(item.serviceName(), QStringLiteral("/StatusNotifierItem"),
                 QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewToolTip"), &relay,
                 SLOT(trigger()));

    const auto toolTip = [&] {
        QDBusMessage get = QDBusMessage::createMethodCall(
            item.serviceName(), QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("ToolTip");
        QDBusPendingReply<QDBusVariant> reply = host.asyncCall(get);
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply.isFinished(); }, 5000));
        const QDBusArgument tip = reply.value().variant().value<QDBusArgument>();
        QString icon, title, text;
        tip.beginStructure();
        tip >> icon;
        tip.beginArray();
        while (!tip.atEnd()) {
            tip.beginStructure();
            int w = 0, h = 0;
            QByteArray data;
            tip >> w >> h >> data;
            tip.endStructure();
        }
        tip.endArray();
        tip >> title >> text;
        tip.endStructure();
        return QStringList{title, text};
    };

    EXPECT_EQ(toolTip(), (QStringList{"Plaudex", ""}));
    item.setToolTip(QStringLiteral("Plaudex"), QString::fromUtf8("散歩 1/3\nA&B 0/5（一時無効）"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 5000));
    EXPECT_EQ(toolTip(),
              (QStringList{"Plaudex", QString::fromUtf8("散歩 1/3\nA&amp;B 0/5（一時無効）")}));
    // The same tip again tells nobody: the next change is the second signal, not the third.
    item.setToolTip(QStringLiteral("Plaudex"), QString::fromUtf8("散歩 1/3\nA&B 0/5（一時無効）"));
    item.setToolTip(QStringLiteral("Plaudex"), QString::fromUtf8("散歩 2/3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes >= 2; }, 5000));
    EXPECT_EQ(toolTip(), (QStringList{"Plaudex", QString::fromUtf8("散歩 2/3")}));
    EXPECT_EQ(changes, 2);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-host"));
}

// Hosts are told of a new picture and read it at every size they may show, each drawn
// for its size with the face over the mark.
TEST(SniIcon, HostsHearOfANewFaceAndReadItAtEachSize) {
    sharedBackend();
    SniItem item(QStringLiteral("Plaudex"), appIcon(), [](SniItem::Press, QPoint) {});
    ASSERT_TRUE(item.publish());
    QDBusConnection host =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("icon-host"));
    int changes = 0;
    QAction relay;
    QObject::connect(&relay, &QAction::triggered, [&] { ++changes; });
    host.connect(item.serviceName(), QStringLiteral("/StatusNotifierItem"),
                 QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("NewIcon"), &relay,
                 SLOT(trigger()));
    // The images by their side, as ARGB32 in network byte order.
    const auto pixmaps = [&] {
        QDBusMessage get = QDBusMessage::createMethodCall(
            item.serviceName(), QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("IconPixmap");
        QDBusPendingReply<QDBusVariant> reply = host.asyncCall(get);
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply.isFinished(); }, 5000));
        const QDBusArgument images = reply.value().variant().value<QDBusArgument>();
        std::map<int, QByteArray> bySide;
        images.beginArray();
        while (!images.atEnd()) {
            images.beginStructure();
            int w = 0, h = 0;
            QByteArray data;
            images >> w >> h >> data;
            images.endStructure();
            EXPECT_EQ(w, h);
            bySide[w] = data;
        }
        images.endArray();
        return bySide;
    };
    const auto wireBytes = [](const QIcon& icon, int side) {
        const QImage image =
            icon.pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
        QByteArray data;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const quint32 big = qToBigEndian(static_cast<quint32>(image.pixel(x, y)));
                data.append(reinterpret_cast<const char*>(&big), 4);
            }
        }
        return data;
    };

    const std::map<int, QByteArray> bare = pixmaps();
    std::vector<int> sides;
    for (const auto& [side, data] : bare) {
        sides.push_back(side);
    }
    EXPECT_EQ(sides, (std::vector<int>{16, 22, 24, 32, 44, 48, 64}));
    IconFace face;
    face.kind = IconFace::Kind::OpenCount;
    face.openCount = 4;
    const QIcon faced = appIcon(QStringLiteral("MAINICON"), face);
    item.setIcon(faced);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 5000));
    const std::map<int, QByteArray> now = pixmaps();
    for (int side : sides) {
        SCOPED_TRACE(side);
        EXPECT_NE(now.at(side), bare.at(side));
        EXPECT_EQ(now.at(side), wireBytes(faced, side));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("icon-host"));
}

}  // namespace
