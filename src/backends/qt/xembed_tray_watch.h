#pragma once

#include <cstdint>
#include <functional>

#include <QAbstractNativeEventFilter>

struct xcb_connection_t;

// The screen number of an X display name (`host:display.screen`), 0 when it names
// none or cannot be read.
int XScreenOfDisplay(const char* name);

// Follows the XEmbed system tray of the X screen by its events alone: a tray that
// starts announces itself with the MANAGER message on the root window, and the one
// that holds the _NET_SYSTEM_TRAY_S<screen> selection is watched for its window's
// end. So a tray that comes or goes is noticed at once, and nothing is polled. Off
// X11 there is no such tray and the watch sees none.
class XEmbedTrayWatch : public QAbstractNativeEventFilter {
public:
    // `changed` runs after the tray came or went.
    explicit XEmbedTrayWatch(std::function<void()> changed);
    ~XEmbedTrayWatch() override;
    XEmbedTrayWatch(const XEmbedTrayWatch&) = delete;
    XEmbedTrayWatch& operator=(const XEmbedTrayWatch&) = delete;

    // Whether a tray holds the selection now.
    bool present() const { return m_owner != 0; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // Takes the selection's owner from the server and watches its window.
    void findOwner();

    std::function<void()> m_changed;
    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_selection = 0;
    std::uint32_t m_manager = 0;
    std::uint32_t m_owner = 0;
};
