#include "backends/qt/sni_item.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QImage>
#include <QtEndian>

#include "backends/qt/dbus_menu.h"

namespace {

// The watcher's bus name is its interface name too: hostPresent and publish pass it for both.
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");

// One image of the icon as the protocol carries it: ARGB32 in network byte order.
struct SniPixmap {
    int width = 0;
    int height = 0;
    // width * height * 4 bytes, the rows from top to bottom with no padding between them.
    QByteArray data;
};
using SniPixmaps = QList<SniPixmap>;

// The item's tooltip: an icon name, its images, a title and a text.
struct SniToolTip {
    QString iconName;
    SniPixmaps pixmaps;
    QString title;
    QString text;
};

}  // namespace

// The macro specialises a Qt template, which cannot be done from inside the unnamed namespace, so
// that is closed above and opened again below. Without these declarations QVariant::fromValue
// would not take the two types.
Q_DECLARE_METATYPE(SniPixmap)
Q_DECLARE_METATYPE(SniToolTip)

namespace {

// Writes the structure (iiay). The order of the fields is the wire format: it has to agree with
// operator>> and with the signature in kIntrospection.
QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.data;
    argument.endStructure();
    return argument;
}

// The item only sends images, but qDBusRegisterMetaType needs the reading operator as well as the
// writing one.
const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.data;
    argument.endStructure();
    return argument;
}

// Writes (sa(iiay)ss); the list of images goes through the SniPixmap operator above, one structure
// for each.
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

SniPixmaps pixmapsOf(const QIcon& icon) {
    SniPixmaps pixmaps;
    // The panels' sizes up to the doubles of scaled screens, each drawn for its size.
    for (int size : {16, 22, 24, 32, 44, 48, 64}) {
        const QImage image =
            icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) {
            continue;
        }
        SniPixmap pixmap{image.width(), image.height(), {}};
        pixmap.data.resize(image.width() * image.height() * 4);
        auto* out = reinterpret_cast<quint32*>(pixmap.data.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                *out++ = qToBigEndian(line[x]);
            }
        }
        pixmaps.append(pixmap);
    }
    return pixmaps;
}

// The text introspect returns. Callers may take argument and property types from it, so a change
// to property, to handleMessage or to the structure operators has to be made here too.
const char* const kIntrospection = R"xml(<interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="XAyatanaSecondaryActivate"><arg name="timestamp" type="u" direction="in"/></method>
  <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
</interface>
)xml";

// The names GetAll answers with. Each must be known to property, or an invalid value would get
// into the reply.
constexpr const char* kProperties[] = {
    "Category",
    "Id",
    "Title",
    "Status",
    "WindowId",
    "IconName",
    "IconPixmap",
    "ItemIsMenu",
    "Menu",
    "IconThemePath",
    "OverlayIconName",
    "OverlayIconPixmap",
    "AttentionIconName",
    "AttentionIconPixmap",
    "AttentionMovieName",
    "ToolTip",
};

// A host's point, which any client may send: kept within what a screen can hold, so
// that no later sum overflows.
int screenCoordinate(int value) {
    // 1048576 either way: 5000000 becomes 1048576 and -3 stays -3. Adding two such values stays
    // far below the limit of an int.
    constexpr int kLimit = 1 << 20;
    return std::clamp(value, -kLimit, kLimit);
}

}  // namespace

// The item calls itself a menu only if there is one to show: with a null `menu`, itemIsMenu is
// ignored, and hosts are not told to open a menu that does not exist.
SniItem::SniItem(const QString& title, const QIcon& icon,
                 std::function<void(Press, QPoint)> pressed, QDBusVirtualObject* menu,
                 bool itemIsMenu)
    : m_title(title),
      m_icon(icon),
      m_pressed(std::move(pressed)),
      m_menu(menu),
      m_itemIsMenu(menu && itemIsMenu) {
    // Qt can marshal a type of ours only once it is registered. The list is a type of its own and
    // is registered beside its element.
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
}

// Does nothing for an item that was never published; a publish that failed has already taken its
// objects back.
SniItem::~SniItem() {
    if (m_published) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(kItemPath);
        if (m_menu) {
            bus.unregisterObject(DBusMenu::path());
        }
        bus.unregisterService(m_service);
    }
}

// Looks for a bus without connecting to one. A non-empty address in the environment is enough and
// is not tried. Otherwise there must be a socket named "bus" in the runtime directory; an ordinary
// file of that name does not count.
bool SniItem::sessionBusExists() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        return true;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat bus {};
    return runtime != nullptr && *runtime != '\0' &&
           stat((std::string(runtime) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode);
}

bool SniItem::watcherPresent() {
    if (!sessionBusExists()) {
        return false;
    }
    // Reached only when a bus exists, as sessionBus() connects on first use. interface() is null
    // without a connection, and a failed query yields a default value, false.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(kWatcherService).value();
}

bool SniItem::hostPresent() {
    if (!watcherPresent()) {
        return false;
    }
    QDBusMessage get =
        QDBusMessage::createMethodCall(kWatcherService, QStringLiteral("/StatusNotifierWatcher"),
                                       kPropertiesInterface, QStringLiteral("Get"));
    get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // Holds up the calling thread, event loop included, for up to two seconds if the watcher is
    // slow.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 2000);
    // A watcher that does not say is taken at its word of being there.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // An error, a timeout and an empty reply all end here.
        return true;
    }
    // Get returns its value inside a D-Bus variant, so there are two layers to open before the
    // bool.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

// May be called again: the export happens once, and later calls only repeat the registration,
// which a watcher started anew needs. True means that the item is on the bus, not that the watcher
// has accepted it.
bool SniItem::publish() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!m_published) {
        // The name hosts expect: the process and a serial, one item per process.
        m_service = QStringLiteral("org.kde.StatusNotifierItem-%1-1")
                        .arg(QCoreApplication::applicationPid());
        // The name comes last, so whoever sees it appear finds the objects already there. The
        // chain stops at the first failure.
        if (!bus.registerVirtualObject(kItemPath, this) ||
            (m_menu && !bus.registerVirtualObject(DBusMenu::path(), m_menu)) ||
            !bus.registerService(m_service)) {
            std::fprintf(stderr, "plaudex: cannot put the icon on the session bus: %s\n",
                         qPrintable(bus.lastError().message()));
            // Takes back whatever the chain got done, so that a later call can start afresh.
            // Unregistering a path that was not registered does nothing.
            bus.unregisterObject(kItemPath);
            bus.unregisterObject(DBusMenu::path());
            return false;
        }
        m_published = true;
    }
    QDBusMessage registration = QDBusMessage::createMethodCall(
        kWatcherService, QStringLiteral("/StatusNotifierWatcher"), kWatcherService,
        QStringLiteral("RegisterStatusNotifierItem"));
    // Registered by the connection's own name: GNOME's AppIndicator extension watches a
    // well-known name apart from its proxy, and when that watch answers after our
    // properties it drops them and then the icon (about one start in three).
    registration << bus.baseService();
    // Not waited for: the watcher may read our properties before it answers.
    bus.asyncCall(registration);
    return true;
}

// An unchanged tip sends no signal, so this can be called freely with the same text.
void SniItem::setToolTip(const QString& title, const QString& text) {
    if (title == m_toolTipTitle && text == m_toolTipText) {
        return;
    }
    m_toolTipTitle = title;
    m_toolTipText = text;
    // The signal carries no text: a host answers it by reading ToolTip, which is why the members
    // are set first. Before publishing, the tip is just kept for the first read.
    if (m_published) {
        QDBusConnection::sessionBus().send(
            QDBusMessage::createSignal(kItemPath, kItemInterface, QStringLiteral("NewToolTip")));
    }
}

void SniItem::setIcon(const QIcon& icon, const QString& themeName) {
    m_icon = icon;
    m_iconName = themeName;
    if (m_published) {
        QDBusConnection::sessionBus().send(
            QDBusMessage::createSignal(kItemPath, kItemInterface, QStringLiteral("NewIcon")));
    }
}

QString SniItem::introspect(const QString& /*path*/) const {
    return QString::fromLatin1(kIntrospection);
}

QVariant SniItem::property(const QString& name) const {
    if (name == QLatin1String("Category")) {
        return QStringLiteral("ApplicationStatus");
    }
    if (name == QLatin1String("Id")) {
        return QStringLiteral("plaudex");
    }
    if (name == QLatin1String("Title")) {
        return m_title;
    }
    if (name == QLatin1String("Status")) {
        return QStringLiteral("Active");
    }
    if (name == QLatin1String("WindowId")) {
        return 0;
    }
    if (name == QLatin1String("IconName")) {
        return m_iconName;
    }
    if (name == QLatin1String("IconPixmap")) {
        return QVariant::fromValue(pixmapsOf(m_icon));
    }
    if (name == QLatin1String("ItemIsMenu")) {
        return m_itemIsMenu;
    }
    if (name == QLatin1String("Menu")) {
        // Without one the host asks us with ContextMenu instead.
        return QVariant::fromValue(
            QDBusObjectPath(m_menu ? DBusMenu::path() : QStringLiteral("/NO_DBUSMENU")));
    }
    if (name == QLatin1String("OverlayIconPixmap") ||
        name == QLatin1String("AttentionIconPixmap")) {
        return QVariant::fromValue(SniPixmaps());
    }
    if (name == QLatin1String("IconThemePath")) {
        return m_iconThemePath;
    }
    if (name == QLatin1String("OverlayIconName") || name == QLatin1String("AttentionIconName") ||
        name == QLatin1String("AttentionMovieName")) {
        return QString();
    }
    if (name == QLatin1String("ToolTip")) {
        // Until the program sets one, the title names the icon where a host shows a tip.
        // The text may be read as markup: a name with "<" or "&" must show as written.
        return QVariant::fromValue(SniToolTip{QString(), SniPixmaps(),
                                              m_toolTipTitle.isEmpty() ? m_title : m_toolTipTitle,
                                              m_toolTipText.toHtmlEscaped()});
    }
    return {};
}

// True means that the message has been answered here, on every path that returns it; false leaves
// the answer to Qt.
bool SniItem::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    if (message.interface() == kPropertiesInterface) {
        // A Get with another number of arguments, or for another interface, falls through to the
        // UnknownMethod answer below.
        if (member == QLatin1String("Get") && args.size() == 2 &&
            args[0].toString() == kItemInterface) {
            const QVariant value = property(args[1].toString());
            if (!value.isValid()) {
                connection.send(message.createErrorReply(
                    QDBusError::InvalidArgs, QStringLiteral("no property ") + args[1].toString()));
                return true;
            }
            // Get is defined to return a variant. Without the QDBusVariant the Title would go out
            // as a plain string, which callers do not expect.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        if (member == QLatin1String("GetAll")) {
            QVariantMap all;
            // No QDBusVariant is needed here: Qt sends a QVariantMap as a{sv} and wraps each value
            // itself.
            for (const char* name : kProperties) {
                all.insert(QString::fromLatin1(name), property(QString::fromLatin1(name)));
            }
            connection.send(message.createReply(QVariant::fromValue(all)));
            return true;
        }
        if (member == QLatin1String("Set")) {
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                QStringLiteral("the item's properties are read-only")));
            return true;
        }
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        return true;
    }
    // D-Bus lets a caller leave the interface out, so a call without one is taken as meant for the
    // item.
    if (message.interface() != kItemInterface && !message.interface().isEmpty()) {
        return false;
    }
    // Each branch below either sets this or answers and returns, so it holds a value when it is
    // read at the end. A new branch must do the same.
    std::optional<Press> press;
    if (member == QLatin1String("Activate")) {
        press = Press::Left;
    } else if (member == QLatin1String("ContextMenu")) {
        press = Press::Right;
    } else if (member == QLatin1String("SecondaryActivate") ||
               member == QLatin1String("XAyatanaSecondaryActivate")) {
        // The Ayatana name carries a time stamp, not a point.
        press = Press::Middle;
    } else if (member == QLatin1String("ProvideXdgActivationToken") && args.size() == 1) {
        // The host lets the window that the next press opens come to the front on
        // Wayland; Qt takes the token from here when it activates a window.
        qputenv("XDG_ACTIVATION_TOKEN", args[0].toString().toUtf8());
        connection.send(message.createReply());
        return true;
    } else if (member == QLatin1String("Scroll")) {
        // Accepted without effect, so that turning the wheel over the icon gives the host no
        // error.
        connection.send(message.createReply());
        return true;
    } else {
        // A host that tries a method of ours we lack falls back on this answer.
        connection.send(message.createErrorReply(
            QDBusError::UnknownMethod,
            QStringLiteral("no method %1 with these arguments").arg(member)));
        return true;
    }
    // Answered first: the menu that the press opens is modal, and the host waits.
    connection.send(message.createReply());
    // Two arguments are a point: Activate(1900, 1060) gives just that. With any other number, as
    // with the single time stamp, the point is (0, 0).
    const QPoint at = args.size() == 2 ? QPoint(screenCoordinate(args[0].toInt()),
                                                screenCoordinate(args[1].toInt()))
                                       : QPoint();
    m_pressed(*press, at);
    return true;
}
