#include "backends/qt/xembed_tray_watch.h"

#include <cstdlib>
#include <string>
#include <xcb/xcb.h>

#include <QGuiApplication>

namespace {

std::uint32_t atomOf(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const std::uint32_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

xcb_intern_atom_cookie_t askAtom(xcb_connection_t* connection, const std::string& name) {
    return xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
}

// Adds StructureNotify to what this connection already selects on `window` (whose
// attributes `asked` is the question for): Qt selects events on the root window and the
// tray's too, and a plain change would take them away.
void addStructureNotify(xcb_connection_t* connection, std::uint32_t window,
                        xcb_get_window_attributes_cookie_t asked) {
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, asked, nullptr);
    if (!attributes) {
        return;  // the window is gone already
    }
    const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::free(attributes);
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

}  // namespace

int XScreenOfDisplay(const char* name) {
    if (name == nullptr || *name == '\0') {
        return 0;
    }
    // libxcb's own parser, the one that chose our connection's screen: the dot that
    // counts is the one after the display number, not any dot in a host name.
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    if (!xcb_parse_display(name, &host, &display, &screen)) {
        return 0;
    }
    std::free(host);
    return screen;
}

XEmbedTrayWatch::XEmbedTrayWatch(std::function<void()> changed) : m_changed(std::move(changed)) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) {
        return;
    }
    m_connection = x11->connection();
    const int screenNumber = XScreenOfDisplay(std::getenv("DISPLAY"));
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screens.rem > 1; ++i) {
        xcb_screen_next(&screens);
    }
    m_root = screens.data->root;
    // Asked together, answered in one round trip: the icon waits for each.
    const xcb_intern_atom_cookie_t selection =
        askAtom(m_connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
    const xcb_intern_atom_cookie_t manager = askAtom(m_connection, "MANAGER");
    const xcb_get_window_attributes_cookie_t rootAttributes =
        xcb_get_window_attributes(m_connection, m_root);
    m_selection = atomOf(m_connection, selection);
    m_manager = atomOf(m_connection, manager);
    addStructureNotify(m_connection, m_root, rootAttributes);
    QCoreApplication::instance()->installNativeEventFilter(this);
    findOwner();
}

XEmbedTrayWatch::~XEmbedTrayWatch() {
    if (m_connection && QCoreApplication::instance()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

void XEmbedTrayWatch::findOwner() {
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr);
    m_owner = reply ? reply->owner : 0;
    std::free(reply);
    if (m_owner) {
        addStructureNotify(m_connection, m_owner, xcb_get_window_attributes(m_connection, m_owner));
    }
    xcb_flush(m_connection);
}

bool XEmbedTrayWatch::nativeEventFilter(const QByteArray& eventType, void* message,
                                        qintptr* /*result*/) {
    if (!m_connection || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (client->window == m_root && client->type == m_manager && client->format == 32 &&
                client->data.data32[1] == m_selection) {
                const bool was = present();
                findOwner();
                if (present() != was || present()) {
                    m_changed();
                }
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            if (m_owner && destroyed->window == m_owner) {
                // Another tray may have taken the selection in the meantime.
                findOwner();
                m_changed();
            }
            break;
        }
        default:
            break;
    }
    // Qt handles these events as well (its own tray icon docks again on MANAGER).
    return false;
}
