/*
 * Serves a program's popup menu to desktop hosts over D-Bus, in the com.canonical.dbusmenu
 * protocol. Calls arrive in handleMessage, which has the menu brought up to date where needed,
 * turns items into ids, property maps and nested layouts, and sends the reply itself. Changes
 * travel the other way: sync takes a snapshot of the visible tree, compares it with the last one
 * and, if they differ, raises the revision and emits signals. Both directions share one table of
 * items, in which an item's index is its id. A layout reply also records the ids it hands out, and
 * a click is acted on only for a recorded id.
 */
#include "backends/qt/dbus_menu.h"

#include <utility>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QTimer>

#include "widgets/menus.h"

// The macro specialises a Qt template, so these lines have to stay at global scope and ahead of
// the first use of the types in a QVariant or in qDBusRegisterMetaType.
Q_DECLARE_METATYPE(DBusMenu::Layout)
Q_DECLARE_METATYPE(DBusMenu::ItemProperties)
Q_DECLARE_METATYPE(DBusMenu::RemovedProperties)
Q_DECLARE_METATYPE(DBusMenu::Event)

// Found by the type system through the types' own (global) namespace.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenu::Layout& layout) {
    // Writes the signature (ia{sv}av): id, property map, children. The order has to match the
    // introspection text, since D-Bus fields carry no names.
    argument.beginStructure();
    argument << layout.id << layout.properties;
    // The element type is named up front so that a leaf, which has no children, still sends a
    // correctly typed empty array.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenu::Layout& child : layout.children) {
        // A D-Bus signature cannot refer to itself, so each child travels inside a variant.
        // Writing that variant comes back to this operator, which is how the whole tree goes out.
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
    // Signature (ia{sv}), one element of the updated list and of the GetGroupProperties reply.
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenu::ItemProperties&) {
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenu::RemovedProperties& item) {
    argument.beginStructure();
    // Signature (ias): the id and the names of the properties the item no longer has.
    argument << item.id << item.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenu::RemovedProperties&) {
    return argument;
}

// Only ever received (EventGroup); the writer exists because the type system asks.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenu::Event&) {
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenu::Event& event) {
    // The payload arrives wrapped as a D-Bus variant; it is read into this temporary and unwrapped
    // after the structure is closed. The reads below follow the signature (isvu) field by field.
    QDBusVariant data;
    argument.beginStructure();
    argument >> event.id >> event.eventId >> data >> event.timestamp;
    argument.endStructure();
    event.data = data.variant();
    return argument;
}

namespace {

const QString kInterface = QStringLiteral("com.canonical.dbusmenu");

// The menu's accelerator in the protocol's form: "&" becomes "_", a literal "_" is
// doubled, and "&&" is a literal "&".
QString labelOf(const std::string& caption) {
    const QString text = QString::fromStdString(caption);
    QString label;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('&')) {
            // A pair is consumed as one, hence the extra step of the index. Read from the left,
            // "&&&x" gives "&" for the first two and "_" for the third, so "&_x". A single "&" at
            // the very end has no partner and becomes "_".
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                label += QLatin1Char('&');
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

// The signatures here are a promise to hosts: "(ia{sv}av)", "a(ia{sv})", "a(ias)" and "a(isvu)"
// are what the stream operators above write and read, so a change to one side needs the same
// change to the other.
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
  <method name="EventGroup">
    <arg type="a(isvu)" name="events" direction="in"/>
    <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <method name="GetProperty">
    <arg type="i" name="id" direction="in"/>
    <arg type="s" name="name" direction="in"/>
    <arg type="v" name="value" direction="out"/>
  </method>
  <method name="AboutToShow">
    <arg type="i" name="id" direction="in"/>
    <arg type="b" name="needUpdate" direction="out"/>
  </method>
  <method name="AboutToShowGroup">
    <arg type="ai" name="ids" direction="in"/>
    <arg type="ai" name="updatesNeeded" direction="out"/>
    <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated">
    <arg type="a(ia{sv})" name="updatedProps"/>
    <arg type="a(ias)" name="removedProps"/>
  </signal>
  <signal name="LayoutUpdated">
    <arg type="u" name="revision"/>
    <arg type="i" name="parent"/>
  </signal>
  <signal name="ItemActivationRequested">
    <arg type="i" name="id"/>
    <arg type="u" name="timestamp"/>
  </signal>
</interface>
)xml";

}  // namespace

const QString& DBusMenu::path() {
    static const QString menuPath = QStringLiteral("/MenuBar");
    return menuPath;
}

DBusMenu::DBusMenu(PopupMenu& root, std::function<void(MenuItem&)> choose,
                   std::function<void()> refresh, MenuItem* swap, PopupMenu* swapTo,
                   MenuItem* hidden)
    : m_root(root),
      m_choose(std::move(choose)),
      m_refresh(std::move(refresh)),
      m_swap(swap),
      m_swapTo(swapTo),
      m_hidden(hidden) {
    // The types have to be registered before the first message that carries them is marshalled or
    // read. The lists are types of their own and need their own registration.
    qDBusRegisterMetaType<Layout>();
    qDBusRegisterMetaType<ItemProperties>();
    qDBusRegisterMetaType<QList<ItemProperties>>();
    qDBusRegisterMetaType<RemovedProperties>();
    qDBusRegisterMetaType<QList<RemovedProperties>>();
    qDBusRegisterMetaType<Event>();
    qDBusRegisterMetaType<QList<Event>>();
    // The root has to be first in the table, as the protocol gives id 0 to the root. The snapshot
    // below hands out ids as it meets items, so in the other order the first child would become 0.
    m_ids.push_back(&m_root.items());
    // The state the program last showed: nothing to tell a host about yet.
    m_shown = snapshot();
}

QString DBusMenu::introspect(const QString& /*path*/) const {
    return QString::fromLatin1(kIntrospection);
}

void DBusMenu::refresh() {
    // The captions, checks and enabled states the program would show at a popup.
    if (m_refresh) {
        m_refresh();
    }
}

void DBusMenu::sync() {
    // The refresh runs a guarded handler, whose end asks for a sync again.
    if (m_syncing) {
        return;
    }
    // Held until the snapshot is taken, so a sync asked for from within the refresh returns at
    // once instead of recursing or comparing a half-refreshed menu.
    m_syncing = true;
    refresh();
    Snapshot now = snapshot();
    m_syncing = false;
    if (now == m_shown) {
        return;
    }
    // The revision moves only when something visible differs, so repeated syncs of an unchanged
    // menu send no signals.
    ++m_revision;
    const Snapshot before = std::exchange(m_shown, std::move(now));
    emitChanges(before, m_shown);
}

// Compares two snapshots by id. An item found in only one of them is not listed in the properties
// signal; hosts learn of it from LayoutUpdated, which goes out in either case.
void DBusMenu::emitChanges(const Snapshot& before, const Snapshot& after) {
    QList<ItemProperties> updated;
    QList<RemovedProperties> removed;
    for (const auto& [id, shown] : after) {
        const auto old = before.find(id);
        if (old == before.end() || old->second.properties == shown.properties) {
            continue;
        }
        // The full map is sent, not just the changed keys.
        updated.append({id, shown.properties});
        QStringList gone;
        // A key that is missing from the updated map tells a host nothing, so lost keys are named
        // separately. An item that was checked and no longer is loses "toggle-state" and
        // "toggle-type"; without this list a host could keep drawing the mark.
        for (auto it = old->second.properties.cbegin(); it != old->second.properties.cend(); ++it) {
            if (!shown.properties.contains(it.key())) {
                gone.append(it.key());
            }
        }
        if (!gone.isEmpty()) {
            removed.append({id, gone});
        }
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!updated.isEmpty() || !removed.isEmpty()) {
        QDBusMessage signal = QDBusMessage::createSignal(path(), kInterface,
                                                         QStringLiteral("ItemsPropertiesUpdated"));
        signal << QVariant::fromValue(updated) << QVariant::fromValue(removed);
        bus.send(signal);
    }
    // Hosts fetch the layout again on this; a changed set of items needs it, and hosts
    // that ignore the properties signal see new labels and states through it too.
    QDBusMessage signal =
        QDBusMessage::createSignal(path(), kInterface, QStringLiteral("LayoutUpdated"));
    // The parent 0 is the root: the whole tree is declared changed, wherever the difference lies.
    signal << m_revision << 0;
    bus.send(signal);
}

DBusMenu::Snapshot DBusMenu::snapshot() {
    Snapshot shot;
    snapshotInto(shot, m_root.items(), 0);
    return shot;
}

// Walks the visible tree depth first. It is not const, because idOf gives an id to an item met for
// the first time.
void DBusMenu::snapshotInto(Snapshot& shot, const MenuItem& item, int id) {
    // This reference is used again after the recursion has added further entries, so Snapshot has
    // to be a map whose references survive insertion.
    Shown& shown = shot[id];
    // The root keeps an empty property map here, so it never turns up in the properties signal.
    if (id != 0) {
        shown.properties = propertiesOf(item);
    }
    for (const MenuItem* child : visibleChildrenOf(item)) {
        const int childId = idOf(child);
        shown.children.append(childId);
        snapshotInto(shot, *child, childId);
    }
}

// Finds an item by address or appends it, so an item keeps its id for as long as the table is
// neither reordered nor shortened. The table holds plain pointers: an item has to outlive any
// lookup of its id.
int DBusMenu::idOf(const MenuItem* item) {
    for (std::size_t i = 0; i < m_ids.size(); ++i) {
        if (m_ids[i] == item) {
            return static_cast<int>(i);
        }
    }
    m_ids.push_back(item);
    return static_cast<int>(m_ids.size() - 1);
}

// The reverse of idOf, with null for a negative id or one not handed out yet. Ids come from the
// host, so callers test the result before using it. The cast undoes the const under which items
// are stored, as choosing one needs a mutable item.
MenuItem* DBusMenu::itemOf(int id) const {
    if (id < 0 || static_cast<std::size_t>(id) >= m_ids.size()) {
        return nullptr;
    }
    return const_cast<MenuItem*>(m_ids[id]);
}

// Gives the item whose children stand below `item`: normally itself, but for the swapped item the
// root of the other menu. The swapped item keeps its own id, caption and state; just its children
// are replaced.
const MenuItem& DBusMenu::shownChildrenOf(const MenuItem& item) const {
    return m_swapTo && &item == m_swap ? m_swapTo->items() : item;
}

std::vector<const MenuItem*> DBusMenu::visibleChildrenOf(const MenuItem& item) const {
    // The item left out of a submenu leaves its two separators side by side: the host
    // shows one.
    std::vector<const MenuItem*> children;
    // Skipped items leave the flag untouched, which is what joins the separators around them:
    // Open, separator, hidden item, separator, Quit comes out as Open, separator, Quit.
    bool afterSeparator = false;
    for (const auto& child : shownChildrenOf(item).items()) {
        if (!child->visible() || child.get() == m_hidden) {
            continue;
        }
        if (child->isSeparator() && afterSeparator) {
            continue;
        }
        afterSeparator = child->isSeparator();
        children.push_back(child.get());
    }
    return children;
}

QVariantMap DBusMenu::propertiesOf(const MenuItem& item) const {
    QVariantMap properties;
    if (item.isSeparator()) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return properties;
    }
    properties.insert(QStringLiteral("label"), labelOf(item.caption()));
    properties.insert(QStringLiteral("visible"), item.visible() && &item != m_hidden);
    properties.insert(QStringLiteral("enabled"), item.enabled());
    // Looks at the unfiltered children, the same test by which event() decides that an item opens
    // a submenu and is not a command.
    if (!shownChildrenOf(item).items().empty()) {
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    // Both keys are left out when the item is unchecked, so unchecking reaches hosts as removed
    // properties.
    if (item.checked()) {
        properties.insert(QStringLiteral("toggle-type"), QStringLiteral("checkmark"));
        properties.insert(QStringLiteral("toggle-state"), 1);
    }
    return properties;
}

// Builds the reply for `item` and `depth` levels below it: 0 gives the item alone, 1 adds its
// children without theirs.
DBusMenu::Layout DBusMenu::layoutOf(const MenuItem& item, int id, int depth) {
    Layout layout;
    layout.id = id;
    // Marks the id as sent to the host, which event() requires before it acts on a click.
    m_held.insert(id);
    if (id != 0) {
        layout.properties = propertiesOf(item);
    } else {
        layout.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    if (depth == 0) {
        return layout;
    }
    for (const MenuItem* child : visibleChildrenOf(item)) {
        layout.children.append(layoutOf(*child, idOf(child), depth - 1));
    }
    return layout;
}

// False means the id is unknown or was not sent, and the callers turn that into an error. True
// means the event was accepted, even if nothing follows from it.
bool DBusMenu::event(int id, const QString& eventId) {
    // Only an item the host was sent: an id guessed or left from an older layout is
    // nothing to act on.
    if (id == 0) {
        // The root is the menu itself: hosts tell it "opened" and "closed", and it holds
        // nothing to act on.
        return true;
    }
    MenuItem* item = itemOf(id);
    if (!item || !m_held.count(id)) {
        return false;
    }
    // Hover and open notices, separators and items that open a submenu are acknowledged and
    // otherwise ignored.
    if (eventId != QLatin1String("clicked") || item->isSeparator() ||
        !shownChildrenOf(*item).items().empty()) {
        return true;
    }
    // From the loop, as a command chosen in a menu runs after the menu closed; the
    // program refreshes its menus and checks the item again there. Tied to this object:
    // a panel that restarts takes the menu away, and a click that came with it goes too.
    QTimer::singleShot(0, this, [this, item] { m_choose(*item); });
    return true;
}

// Returns true once a reply has been sent, errors included, and false only for a message addressed
// to some other interface.
bool DBusMenu::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
        // The value types have to agree with the introspection text; the 3u is unsigned because
        // Version is declared as "u".
        QVariantMap all{{QStringLiteral("Version"), 3u},
                        {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
                        {QStringLiteral("Status"), QStringLiteral("normal")},
                        {QStringLiteral("IconThemePath"), QStringList()}};
        if (member == QLatin1String("GetAll")) {
            connection.send(message.createReply(QVariant::fromValue(all)));
        } else if (member == QLatin1String("Get") && args.size() == 2 &&
                   all.contains(args[1].toString())) {
            // Get carries the interface name first and the property name second. Its reply type is
            // a variant, hence the extra wrapping, which GetAll does not need.
            connection.send(
                message.createReply(QVariant::fromValue(QDBusVariant(all[args[1].toString()]))));
        } else if (member == QLatin1String("Get")) {
            connection.send(message.createErrorReply(QDBusError::InvalidArgs,
                                                     QStringLiteral("no such property")));
        } else if (member == QLatin1String("Set")) {
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                QStringLiteral("the menu's properties are read-only")));
        } else {
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
        }
        return true;
    }
    // D-Bus lets a caller leave the interface out, so an empty one is taken as ours.
    if (!message.interface().isEmpty() && message.interface() != kInterface) {
        return false;
    }
    if (member == QLatin1String("AboutToShow") && args.size() == 1) {
        // Before the answer, so that a change found by the refresh is already counted in the
        // revision.
        sync();
        connection.send(message.createReply(needsUpdate()));
        return true;
    }
    if (member == QLatin1String("AboutToShowGroup") && args.size() == 1) {
        sync();
        QList<int> updatesNeeded;
        QList<int> idErrors;
        // One sync serves the whole group, and needsUpdate takes no id, so the known ids all get
        // the same answer.
        for (int id : qdbus_cast<QList<int>>(args[0])) {
            if (!itemOf(id)) {
                idErrors.append(id);
            } else if (needsUpdate()) {
                updatesNeeded.append(id);
            }
        }
        QDBusMessage reply = message.createReply();
        reply << QVariant::fromValue(updatesNeeded) << QVariant::fromValue(idErrors);
        connection.send(reply);
        return true;
    }
    if (member == QLatin1String("GetLayout") && args.size() == 3) {
        const int parent = args[0].toInt();
        const int depth = args[1].toInt();
        // Hosts that never say AboutToShow still see the menu as it is now.
        if (parent == 0) {
            sync();
        }
        const MenuItem* item = itemOf(parent);
        if (!item) {
            connection.send(message.createErrorReply(
                QDBusError::InvalidArgs, QStringLiteral("no menu item %1").arg(parent)));
            return true;
        }
        // A fetch from the root replaces what the host holds, so ids from older layouts stop being
        // accepted. A fetch of a submenu only adds to the set. The clearing has to come before
        // layoutOf, which fills the set again.
        if (parent == 0) {
            m_held.clear();
        }
        // A negative depth asks for the full tree. As layoutOf stops at exactly 0, -1 is turned
        // into a limit of 64 levels. The property names in the third argument are not read; the
        // full maps are sent.
        const Layout layout = layoutOf(*item, parent, depth < 0 ? 64 : depth);
        m_sentRevision = m_revision;
        QDBusMessage reply = message.createReply();
        reply << m_revision << QVariant::fromValue(layout);
        connection.send(reply);
        return true;
    }
    if (member == QLatin1String("GetGroupProperties") && args.size() == 2) {
        QList<ItemProperties> items;
        for (int id : qdbus_cast<QList<int>>(args[0])) {
            // Unknown ids and the root are left out of the reply without an error.
            if (const MenuItem* item = itemOf(id); item && id != 0) {
                items.append({id, propertiesOf(*item)});
            }
        }
        connection.send(message.createReply(QVariant::fromValue(items)));
        return true;
    }
    if (member == QLatin1String("GetProperty") && args.size() == 2) {
        const MenuItem* item = itemOf(args[0].toInt());
        // The root and unknown ids get an empty map, so asking for a property of either ends in
        // the error below.
        const QVariantMap properties =
            item && args[0].toInt() != 0 ? propertiesOf(*item) : QVariantMap();
        const QString name = args[1].toString();
        if (!properties.contains(name)) {
            connection.send(message.createErrorReply(
                QDBusError::InvalidArgs,
                QStringLiteral("item %1 has no property %2").arg(args[0].toInt()).arg(name)));
            return true;
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(properties[name]))));
        return true;
    }
    if (member == QLatin1String("Event") && args.size() == 4) {
        // Only the id and the event name matter here; the data and the timestamp are not used.
        if (event(args[0].toInt(), args[1].toString())) {
            connection.send(message.createReply());
        } else {
            connection.send(message.createErrorReply(
                QDBusError::InvalidArgs, QStringLiteral("no menu item %1").arg(args[0].toInt())));
        }
        return true;
    }
    if (member == QLatin1String("EventGroup") && args.size() == 1) {
        QList<int> idErrors;
        for (const Event& e : qdbus_cast<QList<Event>>(args[0])) {
            // A bad id is noted and the remaining events are still handled.
            if (!event(e.id, e.eventId)) {
                idErrors.append(e.id);
            }
        }
        connection.send(message.createReply(QVariant::fromValue(idErrors)));
        return true;
    }
    // A method of ours the host may try; it falls back on this answer.
    connection.send(
        message.createErrorReply(QDBusError::UnknownMethod,
                                 QStringLiteral("no method %1 with these arguments").arg(member)));
    return true;
}
