/*
 * Answers a tray host's D-Bus calls from the live menu items, keeping no copy of them.
 * handleMessage picks the call apart, layoutOf and propertiesOf read the items, and the stream
 * operators put the result on the wire. An item's id is its index in m_ids, with the left menu's
 * root at 0. layoutOf hands out the other ids, so a host has to fetch a layout before it can name
 * an item in GetGroupProperties or Event.
 */
#include "platform/qt/dbus_menu.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QTimer>

#include "platform/application.h"
#include "platform/menus.h"

Q_DECLARE_METATYPE(DBusMenu::Layout)
Q_DECLARE_METATYPE(DBusMenu::ItemProperties)

// Found by the type system through the types' own (global) namespace.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenu::Layout& layout) {
    argument.beginStructure();
    argument << layout.id << layout.properties;
    // A D-Bus signature cannot contain itself, so a child travels as a variant holding another
    // such structure, and marshalling it enters this operator again. A leaf still sends the array,
    // empty, because the signature demands it.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenu::Layout& child : layout.children) {
        argument << QDBusVariant(QVariant::fromValue(child));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// Only ever sent; the readers exist because the type system asks for them.
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenu::Layout&) {
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenu::ItemProperties& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenu::ItemProperties&) {
    return argument;
}

namespace {

// The menu's accelerator in the protocol's form: "&" becomes "_", a literal "_" is
// doubled, and "&&" is a literal "&".
QString labelOf(const std::string& caption) {
    const QString text = QString::fromStdString(caption);
    QString label;
    // For example, "R&&D &my_file" becomes "R&D _my__file".
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                label += QLatin1Char('&');
                // Skips the second "&" of the pair, which would otherwise be read as an
                // accelerator mark.
                ++i;
            } else {
                label += QLatin1Char('_');
            }
        } else if (c == QLatin1Char('_')) {
            label += QLatin1String("__");
        } else {
            label += c;
        }
    }
    return label;
}

// handleMessage dispatches by hand, so this text must be changed together with it and with the
// operators above: (ia{sv}av) is what Layout's operator writes, a(ia{sv}) a list of
// ItemProperties.
const char* const kIntrospection = R"xml(<interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
    <arg type="i" name="parentId" direction="in"/>
    <arg type="i" name="recursionDepth" direction="in"/>
    <arg type="as" name="propertyNames" direction="in"/>
    <arg type="u" name="revision" direction="out"/>
    <arg type="(ia{sv}av)" name="layout" direction="out"/>
  </method>
  <method name="GetGroupProperties">
    <arg type="ai" name="ids" direction="in"/>
    <arg type="as" name="propertyNames" direction="in"/>
    <arg type="a(ia{sv})" name="properties" direction="out"/>
  </method>
  <method name="Event">
    <arg type="i" name="id" direction="in"/>
    <arg type="s" name="eventId" direction="in"/>
    <arg type="v" name="data" direction="in"/>
    <arg type="u" name="timestamp" direction="in"/>
  </method>
  <method name="AboutToShow">
    <arg type="i" name="id" direction="in"/>
    <arg type="b" name="needUpdate" direction="out"/>
  </method>
  <signal name="LayoutUpdated">
    <arg type="u" name="revision"/>
    <arg type="i" name="parent"/>
  </signal>
</interface>
)xml";

}  // namespace

DBusMenu::DBusMenu(TPopupMenu& left, TPopupMenu& right, TMenuItem& toRight, TMenuItem& toLeft)
    : m_left(left), m_right(right), m_toRight(toRight), m_toLeft(toLeft) {
    // Qt can marshal these types inside a QVariant only once they are registered, so this comes
    // before any reply.
    qDBusRegisterMetaType<Layout>();
    qDBusRegisterMetaType<ItemProperties>();
    qDBusRegisterMetaType<QList<ItemProperties>>();
    // The root must take index 0 before idOf runs, or the first child would get the root's id. The
    // list holds plain pointers, so the menus and their items must outlive this object.
    m_ids.push_back(&m_left.items());
}

QString DBusMenu::introspect(const QString& /*path*/) const {
    return QString::fromLatin1(kIntrospection);
}

void DBusMenu::refresh() {
    // The captions, checks and enabled states the program would show at a popup.
    if (Application && m_left.OnPopup) {
        // The handler may change items, so callers refresh before they read any.
        Application->invokeGuarded([this] { m_left.OnPopup(&m_left); });
    }
}

int DBusMenu::idOf(const TMenuItem* item) {
    for (std::size_t i = 0; i < m_ids.size(); ++i) {
        if (m_ids[i] == item) {
            return static_cast<int>(i);
        }
    }
    // Entries are not removed or moved, so an id the host remembers keeps its meaning across
    // layouts. If the root holds A, with A1 inside, and then B, a first full layout numbers them
    // 1, 2 and 3.
    m_ids.push_back(item);
    return static_cast<int>(m_ids.size() - 1);
}

TMenuItem* DBusMenu::itemOf(int id) const {
    // The id comes from the host, so one that was never handed out gives nullptr.
    if (id < 0 || static_cast<std::size_t>(id) >= m_ids.size()) {
        return nullptr;
    }
    return const_cast<TMenuItem*>(m_ids[id]);
}

const TMenuItem& DBusMenu::shownChildrenOf(const TMenuItem& item) const {
    // Layout, submenu mark and click test all ask here, so they agree that the swap item is a
    // submenu and not a command.
    return &item == &m_toRight ? m_right.items() : item;
}

QVariantMap DBusMenu::propertiesOf(const TMenuItem& item) const {
    QVariantMap properties;
    if (item.isSeparator()) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return properties;
    }
    properties.insert(QStringLiteral("label"), labelOf(item.caption()));
    // The management menu is already open as a submenu: its way back has no place.
    properties.insert(QStringLiteral("visible"), item.visible() && &item != &m_toLeft);
    properties.insert(QStringLiteral("enabled"), item.enabled());
    if (!shownChildrenOf(item).items().empty()) {
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    // An unchecked item sends no toggle properties, so the host draws no empty check box.
    if (item.checked()) {
        properties.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
        properties.insert(QStringLiteral("toggle-state"), 1);
    }
    return properties;
}

DBusMenu::Layout DBusMenu::layoutOf(const TMenuItem& item, int id, int depth) {
    Layout layout;
    layout.id = id;
    if (id != 0) {
        layout.properties = propertiesOf(item);
    } else {
        layout.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    // At depth 1 the direct children come without their own; children-display still tells the host
    // that there is more to fetch.
    if (depth == 0) {
        return layout;
    }
    // The swap item left out of the submenu leaves its two separators side by side:
    // the host shows one.
    bool afterSeparator = false;
    for (const auto& child : shownChildrenOf(item).items()) {
        if (!child->visible() || child.get() == &m_toLeft) {
            continue;
        }
        if (child->isSeparator() && afterSeparator) {
            continue;
        }
        // Set only for items that are sent: in separator, hidden item, separator, the flag
        // survives the hidden one and the second separator is dropped.
        afterSeparator = child->isSeparator();
        layout.children.append(layoutOf(*child, idOf(child.get()), depth - 1));
    }
    return layout;
}

// Returns true once a reply has been sent, an error reply included; false leaves the call to Qt as
// unhandled.
bool DBusMenu::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
        // The value types must match the introspection: Version is declared "u", and a plain 3
        // would go out as "i".
        QVariantMap all{{QStringLiteral("Version"), 3u},
                        {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
                        {QStringLiteral("Status"), QStringLiteral("normal")},
                        {QStringLiteral("IconThemePath"), QStringList()}};
        if (member == QLatin1String("GetAll")) {
            connection.send(message.createReply(QVariant::fromValue(all)));
            return true;
        }
        if (member == QLatin1String("Get") && args.size() == 2 &&
            all.contains(args[1].toString())) {
            connection.send(
                message.createReply(QVariant::fromValue(QDBusVariant(all[args[1].toString()]))));
            return true;
        }
        return false;
    }
    if (member == QLatin1String("AboutToShow") && args.size() == 1) {
        refresh();
        // Answering true makes the host fetch the layout again, and the raised revision marks that
        // one as newer.
        ++m_revision;
        connection.send(message.createReply(true));
        return true;
    }
    if (member == QLatin1String("GetLayout") && args.size() == 3) {
        const int parent = args[0].toInt();
        const int depth = args[1].toInt();
        // Hosts that never say AboutToShow still see the menu as it is now.
        if (parent == 0) {
            refresh();
        }
        const TMenuItem* item = itemOf(parent);
        if (!item) {
            connection.send(message.createErrorReply(
                QDBusError::InvalidArgs, QStringLiteral("no menu item %1").arg(parent)));
            return true;
        }
        // A negative depth asks for the whole tree, but layoutOf stops at exactly 0 and would
        // count down past it, so 64 levels stand in.
        const Layout layout = layoutOf(*item, parent, depth < 0 ? 64 : depth);
        QDBusMessage reply = message.createReply();
        reply << m_revision << QVariant::fromValue(layout);
        connection.send(reply);
        return true;
    }
    if (member == QLatin1String("GetGroupProperties") && args.size() == 2) {
        QList<ItemProperties> items;
        for (int id : qdbus_cast<QList<int>>(args[0])) {
            // Unknown ids and the root are left out, so the reply can be shorter than the request;
            // each entry carries its own id.
            if (const TMenuItem* item = itemOf(id); item && id != 0) {
                items.append({id, propertiesOf(*item)});
            }
        }
        connection.send(message.createReply(QVariant::fromValue(items)));
        return true;
    }
    if (member == QLatin1String("Event") && args.size() == 4) {
        // Answered before anything else, so the host does not wait for the command, and events
        // other than a click get a reply too.
        connection.send(message.createReply());
        TMenuItem* item = itemOf(args[0].toInt());
        if (item && args[1].toString() == QLatin1String("clicked") && item->enabled() &&
            shownChildrenOf(*item).items().empty()) {
            // From the loop, as a command chosen in a menu runs after the menu closed.
            QTimer::singleShot(0, [item] {
                // Tested when the timer fires, as the application may have gone since the click.
                // The lambda holds the item and not this object, which may be replaced in between.
                if (Application) {
                    Application->invokeGuarded([item] { item->Click(); });
                }
            });
        }
        return true;
    }
    return false;
}
