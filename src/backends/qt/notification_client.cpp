#include "backends/qt/notification_client.h"

#include <cstdio>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <QTimer>

#include "backends/qt/app_icon.h"
#include "backends/qt/sni_item.h"
#include "base/language.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action a server invokes for a click on the notice itself, and our button's.
const QString kClickAction = QStringLiteral("default");
const QString kCountAction = QStringLiteral("count");
constexpr int kIconSize = 48;

// The "image-data" hint: raw RGBA rows, as the desktop notifications protocol carries them.
struct NotificationImage {
    int width = 0;
    int height = 0;
    // Bytes from one row to the next, not pixels: a row 48 pixels wide takes 48 * 4 = 192.
    int rowStride = 0;
    // This and the next two describe Format_RGBA8888, which imageOf always produces, so it leaves
    // them at their defaults. Another format there needs other values here.
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray data;
};

}  // namespace

// Must stand at global scope, hence the break in the unnamed namespace; QVariant::fromValue needs
// it to carry the image as a hint.
Q_DECLARE_METATYPE(NotificationImage)

namespace {

// The order and types of the fields are the wire format, (iiibiiay), and the reader below must
// match them.
QDBusArgument& operator<<(QDBusArgument& argument, const NotificationImage& image) {
    argument.beginStructure();
    argument << image.width << image.height << image.rowStride << image.hasAlpha
             << image.bitsPerSample << image.channels << image.data;
    argument.endStructure();
    return argument;
}

// Images are only sent here, but registering the type with D-Bus requires both directions.
const QDBusArgument& operator>>(const QDBusArgument& argument, NotificationImage& image) {
    argument.beginStructure();
    argument >> image.width >> image.height >> image.rowStride >> image.hasAlpha >>
        image.bitsPerSample >> image.channels >> image.data;
    argument.endStructure();
    return argument;
}

// Gives nothing when the icon yields no picture; the notice then goes out without the hint.
// RGBA8888 fixes the order of the bytes in memory whatever the machine's endianness.
std::optional<NotificationImage> imageOf(const QString& iconName) {
    const QImage image = appIcon(iconName)
                             .pixmap(kIconSize, kIconSize)
                             .toImage()
                             .convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull()) {
        return std::nullopt;
    }
    NotificationImage out;
    // Taken from the image, not from kIconSize: the pixmap may be smaller, or larger on a scaled
    // screen.
    out.width = image.width();
    out.height = image.height();
    out.rowStride = static_cast<int>(image.bytesPerLine());
    // This constructor copies the pixels, so the result outlives the local image.
    out.data = QByteArray(reinterpret_cast<const char*>(image.constBits()),
                          static_cast<qsizetype>(image.sizeInBytes()));
    return out;
}

}  // namespace

NotificationClient::NotificationClient(const QDBusConnection& bus,
                                       std::function<void(int id)> countChosen,
                                       std::function<void(int id)> clicked,
                                       std::function<void(int id)> notShown)
    : m_bus(bus),
      m_countChosen(std::move(countChosen)),
      m_clicked(std::move(clicked)),
      m_notShown(std::move(notShown)) {
    qDBusRegisterMetaType<NotificationImage>();
    if (!m_bus.isConnected()) {
        return;
    }
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActivationToken"), this,
                  SLOT(onActivationToken(uint, QString)));
    // A server that goes or starts anew knows nothing of our notices, nor we of its
    // abilities.
    m_serverWatch = std::make_unique<QDBusServiceWatcher>(kService, m_bus,
                                                          QDBusServiceWatcher::WatchForOwnerChange);
    connect(m_serverWatch.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                forgetServer();
                if (!owner.isEmpty()) {
                    serverAppeared();
                }
            });
}

NotificationClient::~NotificationClient() = default;

// Counts the call until its answer. This handler is connected before the caller's and so runs
// first; deleteLater keeps the watcher alive for the caller to read the reply. As a child of this
// object, the watcher dies with it and no handler runs afterwards.
QDBusPendingCallWatcher* NotificationClient::track(const QDBusPendingCall& call) {
    ++m_unanswered;
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        --m_unanswered;
        w->deleteLater();
    });
    return watcher;
}

// Speaks once per outage: a successful capabilities answer clears the flag.
void NotificationClient::reportUnavailable(const QString& why) {
    if (m_reportedUnavailable) {
        return;
    }
    m_reportedUnavailable = true;
    std::fprintf(stderr, "plaudex: reminders cannot be shown as notices (%s)\n", qPrintable(why));
}

void NotificationClient::tellNotShown(int id) {
    if (m_notShown) {
        QTimer::singleShot(0, this, [notShown = m_notShown, id] { notShown(id); });
    }
}

void NotificationClient::forgetServer() {
    m_capabilities.reset();
    m_serverIds.clear();
    m_closeWhenSent.clear();
    m_clickedOn.clear();
    m_serverName.clear();
    writeRecord();
}

void NotificationClient::keepRecordIn(const std::string& path) {
    m_recordPath = path;
    // What the run before left, read before this run writes its own.
    QStringList left;
    QFile before(QString::fromStdString(path));
    if (before.open(QIODevice::ReadOnly)) {
        left = QString::fromUtf8(before.read(4096)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        before.close();
        before.remove();
    }
    if (!m_bus.isConnected()) {
        return;
    }
    const QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    QDBusPendingCallWatcher* watcher = track(m_bus.asyncCall(ask));
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, left](QDBusPendingCallWatcher* w) {
                const QDBusPendingReply<QString> reply = *w;
                if (reply.isError()) {
                    return;
                }
                m_busId = reply.value();
                // The bus, the server's unique name, then the ids: only the very server
                // that showed them, on this very bus, is asked to take them away.
                if (left.size() >= 3 && left[0] == m_busId) {
                    for (int i = 2; i < left.size(); ++i) {
                        bool ok = false;
                        const uint serverId = left[i].toUInt(&ok);
                        if (!ok) {
                            continue;
                        }
                        QDBusMessage close = QDBusMessage::createMethodCall(
                            left[1], kPath, kInterface, QStringLiteral("CloseNotification"));
                        close << serverId;
                        track(m_bus.asyncCall(close));
                    }
                }
                writeRecord();
            });
}

void NotificationClient::writeRecord() {
    if (m_recordPath.empty() || m_busId.isEmpty()) {
        return;
    }
    const QString path = QString::fromStdString(m_recordPath);
    if (m_serverIds.empty() || m_serverName.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QString text = m_busId + QLatin1Char('\n') + m_serverName + QLatin1Char('\n');
    for (const auto& [id, serverId] : m_serverIds) {
        text += QString::number(serverId) + QLatin1Char('\n');
    }
    // A record that cannot be kept costs only the clean-up after a crash.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
        file.commit();
    }
}

void NotificationClient::serverAppeared() {
    // Once each: a notice already waiting or on its way is not sent twice.
    bool resent = false;
    for (const auto& [id, notice] : m_staying) {
        if (!m_waiting.count(id) && !m_sending.count(id)) {
            m_waiting[id] = notice;
            resent = true;
        }
    }
    if (resent) {
        std::fputs("plaudex: a notification server appeared; showing the notices still open\n",
                   stderr);
    }
    if (!m_waiting.empty()) {
        askCapabilities();
    }
}

void NotificationClient::show(const Notice& notice) {
    // Never a bus of our own: D-Bus would start one that outlives us (see SniItem).
    if (!SniItem::sessionBusExists() || !m_bus.isConnected()) {
        reportUnavailable(QStringLiteral("no session bus"));
        tellNotShown(notice.id);
        return;
    }
    if (notice.stays) {
        m_staying[notice.id] = notice;
    } else {
        m_staying.erase(notice.id);
    }
    m_waiting[notice.id] = notice;
    m_closeWhenSent.erase(notice.id);
    if (m_sending.count(notice.id)) {
        // Sent once the server has told the id of the one it replaces.
        return;
    }
    if (m_capabilities) {
        send(notice.id);
    } else {
        askCapabilities();
    }
}

void NotificationClient::withdraw(int id) {
    m_staying.erase(id);
    m_waiting.erase(id);
    if (m_sending.count(id)) {
        m_closeWhenSent.insert(id);
        return;
    }
    const auto shown = m_serverIds.find(id);
    if (shown != m_serverIds.end()) {
        close(shown->second);
        m_serverIds.erase(shown);
        writeRecord();
    }
    forgetCapabilitiesWhenIdle();
}

void NotificationClient::askCapabilities() {
    if (m_askingCapabilities) {
        return;
    }
    m_askingCapabilities = true;
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                            QStringLiteral("GetCapabilities"));
    QDBusPendingCallWatcher* watcher = track(m_bus.asyncCall(ask));
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        m_askingCapabilities = false;
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError()) {
            reportUnavailable(reply.error().name() ==
                                      QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
                                  ? QStringLiteral("no notification server on the session bus")
                                  : reply.error().message());
            // Those that stay are sent once a server takes the name.
            for (const auto& [id, notice] : m_waiting) {
                tellNotShown(id);
            }
            m_waiting.clear();
            return;
        }
        m_reportedUnavailable = false;
        m_capabilities = reply.value();
        std::vector<int> ids;
        for (const auto& [id, notice] : m_waiting) {
            ids.push_back(id);
        }
        for (const int id : ids) {
            send(id);
        }
        forgetCapabilitiesWhenIdle();
    });
}

void NotificationClient::send(int id) {
    const auto waiting = m_waiting.find(id);
    if (waiting == m_waiting.end() || !m_capabilities) {
        return;
    }
    const Notice notice = waiting->second;
    m_waiting.erase(waiting);

    QStringList actions;
    if (m_capabilities->contains(QStringLiteral("actions"))) {
        actions << kClickAction << QString::fromUtf8(Tr("カウントメニューを開く"));
        if (notice.offerCount) {
            actions << kCountAction << QString::fromUtf8(Tr("カウント"));
        }
    }
    QString body = QString::fromStdString(notice.body);
    if (m_capabilities->contains(QStringLiteral("body-markup"))) {
        // The server reads the body as markup: a name with "<" or "&" must show as written.
        body = body.toHtmlEscaped();
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral(PLAUDEX_APP_ID));
    // One that asks to be looked at is critical: servers keep it until it is closed and
    // show it through "do not disturb"; it also stays in the server's history (resident)
    // where the server keeps one. One that stays until done is of normal urgency: it
    // does not break through "do not disturb", but a press on its button or on itself
    // leaves it on screen (resident) until the program takes it away.
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue(uchar{static_cast<uchar>(notice.needsAttention ? 2 : 1)}));
    if (notice.needsAttention || notice.stays) {
        hints.insert(QStringLiteral("resident"), true);
    }
    if (const auto image = imageOf(QString::fromStdString(notice.icon))) {
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(*image));
    }
    const auto shown = m_serverIds.find(id);
    const uint replaces = shown != m_serverIds.end() ? shown->second : 0;

    QDBusMessage notify =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The name the desktop entry gives the program (its Name, and Name[ja] in Japanese),
    // for servers that head a notice with the sender's name and find no entry installed.
    const QString appName = CurrentLanguage() == Language::Japanese
                                ? QString::fromUtf8("Plaudexカウンタ")
                                : QStringLiteral("Plaudex");
    // 0: it never expires on its own; -1: as long as the server keeps its notices.
    notify << appName << replaces << QString() << QString::fromStdString(notice.title) << body
           << actions << hints << (notice.needsAttention || notice.stays ? 0 : -1);
    m_sending.insert(id);
    QDBusPendingCallWatcher* watcher = track(m_bus.asyncCall(notify));
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, id](QDBusPendingCallWatcher* w) {
                m_sending.erase(id);
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) {
                    reportUnavailable(reply.error().message());
                    m_serverIds.erase(id);
                    tellNotShown(id);
                } else {
                    m_serverIds[id] = reply.value();
                    m_serverName = w->reply().service();
                }
                writeRecord();
                if (m_closeWhenSent.erase(id)) {
                    withdraw(id);
                } else if (m_waiting.count(id)) {
                    // Shown again while this one was on its way: it replaces this one.
                    send(id);
                }
            });
}

void NotificationClient::close(uint serverId) {
    QDBusMessage close = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                        QStringLiteral("CloseNotification"));
    close << serverId;
    // A notice the person closed already is not an error worth a word.
    track(m_bus.asyncCall(close));
}

void NotificationClient::forgetCapabilitiesWhenIdle() {
    // Asked again next time: the person may have changed the server meanwhile.
    if (m_serverIds.empty() && m_sending.empty() && m_waiting.empty() && !m_askingCapabilities) {
        // An empty optional means not asked, unlike a known but empty list of abilities.
        m_capabilities.reset();
    }
}

std::optional<int> NotificationClient::noticeOf(uint serverId) const {
    for (const auto& [id, server] : m_serverIds) {
        if (server == serverId) {
            return id;
        }
    }
    return std::nullopt;
}

void NotificationClient::onActionInvoked(uint serverId, const QString& actionKey) {
    // Other programs' notices raise the same signal.
    const std::optional<int> id = noticeOf(serverId);
    if (!id) {
        return;
    }
    const std::function<void(int)>* handler = actionKey == kCountAction   ? &m_countChosen
                                              : actionKey == kClickAction ? &m_clicked
                                                                          : nullptr;
    if (!handler || !*handler) {
        return;
    }
    if (actionKey == kClickAction) {
        m_clickedOn.insert(serverId);
    }
    // From the loop, after this signal: the count may open its modal goal question.
    QTimer::singleShot(0, this, [handler = *handler, id = *id] { handler(id); });
}

void NotificationClient::onNotificationClosed(uint serverId, uint reason) {
    const bool clicked = m_clickedOn.erase(serverId) != 0;
    if (const std::optional<int> id = noticeOf(serverId)) {
        m_serverIds.erase(*id);
        writeRecord();
        const auto staying = m_staying.find(*id);
        if (reason == 2 && clicked && staying != m_staying.end()) {
            // Closed by the server on the click that opened the count menu (xfce4-notifyd
            // does, resident or not): not done yet, so it goes up again.
            m_waiting[*id] = staying->second;
            if (m_capabilities) {
                send(*id);
            } else {
                askCapabilities();
            }
            return;
        }
        // Closed by the person (2): they have seen it, and a server that comes anew does
        // not bring it back. One the server let expire regardless (1) comes back then.
        if (reason == 2) {
            m_staying.erase(*id);
        }
    }
    forgetCapabilitiesWhenIdle();
}

void NotificationClient::onActivationToken(uint serverId, const QString& token) {
    // A window the click opens may come to the front on Wayland with this token, which
    // the server sends just before the action.
    if (noticeOf(serverId)) {
        // The variable is set for the whole process, so tokens for other programs' notices are
        // passed over. The click's handler runs from a later turn of the loop and finds it in
        // place.
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    }
}
