#!/usr/bin/python3
"""A notification server for the tests, in place of dunst (not installed here).

  notification_server.py CALLS
    Owns org.freedesktop.Notifications on the session bus, answers as the
    desktop's servers do (ids from 1, replaces_id kept, GetCapabilities with
    "actions" and "body") and writes each call, one line of JSON each, to the file
    CALLS. Each notice is also drawn as a small window at the screen's top right,
    title, body and one button per action, so that a screenshot shows it; a press on a
    button (or a click on the window) is the person's, as on a real server.

    The tests press a button through its own method on the same path:
      dbus-send --session --dest=org.freedesktop.Notifications \
        /org/freedesktop/Notifications io.github.plaudex.Test.Invoke uint32:ID string:KEY
    Signals go to the notice's sender alone, as dunst sends them.
"""
import json
import sys

import dbus
import dbus.lowlevel
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402

from notification_log import notify_record  # noqa: E402

SERVICE = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
INTERFACE = "org.freedesktop.Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, calls):
        self.bus = bus
        self.calls = calls
        self.next_id = 1
        self.senders = {}
        self.windows = {}
        super().__init__(dbus.service.BusName(SERVICE, bus), PATH)

    def record(self, entry):
        with open(self.calls, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def signal(self, notice_id, member, signature, *args):
        message = dbus.lowlevel.SignalMessage(PATH, INTERFACE, member)
        message.append(*args, signature=signature)
        message.set_destination(self.senders.get(notice_id, ""))
        self.bus.send_message(message)

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body"]

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("stand-in", "plaudex tests", "1", "1.2")

    @dbus.service.method(
        INTERFACE, in_signature="susssasa{sv}i", out_signature="u", sender_keyword="sender"
    )
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout, sender=None):
        notice_id = int(replaces) if replaces else self.next_id
        if not replaces:
            self.next_id += 1
        self.senders[notice_id] = sender
        self.record(notify_record(
            notice_id, app, replaces, icon, summary, body, actions, hints, timeout))
        self.draw(notice_id, str(summary), str(body), [str(a) for a in actions])
        return dbus.UInt32(notice_id)

    @dbus.service.method(INTERFACE, in_signature="u", out_signature="")
    def CloseNotification(self, notice_id):
        self.record({"call": "CloseNotification", "id": int(notice_id)})
        self.close(int(notice_id), 3)

    @dbus.service.method("io.github.plaudex.Test", in_signature="us", out_signature="")
    def Invoke(self, notice_id, key):
        self.invoke(int(notice_id), str(key))

    def invoke(self, notice_id, key):
        self.signal(notice_id, "ActionInvoked", "us", dbus.UInt32(notice_id), key)
        self.close(notice_id, 2)

    def close(self, notice_id, reason):
        window = self.windows.pop(notice_id, None)
        if window is not None:
            window.destroy()
            self.signal(notice_id, "NotificationClosed", "uu", dbus.UInt32(notice_id),
                        dbus.UInt32(reason))

    def draw(self, notice_id, summary, body, actions):
        old = self.windows.pop(notice_id, None)
        if old is not None:
            old.destroy()
        window = Gtk.Window(type=Gtk.WindowType.POPUP)
        window.set_name("stand-in-notice")
        box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
        box.set_border_width(12)
        title = Gtk.Label()
        title.set_markup("<b>%s</b>" % GLib.markup_escape_text(summary))
        title.set_xalign(0)
        box.pack_start(title, False, False, 0)
        text = Gtk.Label(label=body)
        text.set_xalign(0)
        text.set_line_wrap(True)
        box.pack_start(text, False, False, 0)
        buttons = Gtk.Box(spacing=6)
        for key, label in zip(actions[0::2], actions[1::2]):
            if key == "default":
                continue
            button = Gtk.Button(label=label)
            button.connect("clicked", lambda _b, k=key: self.invoke(notice_id, k))
            buttons.pack_end(button, False, False, 0)
        box.pack_start(buttons, False, False, 0)
        frame = Gtk.Frame()
        frame.add(box)
        window.add(frame)
        window.set_default_size(320, -1)
        window.show_all()
        screen_width = window.get_screen().get_width()
        window.move(screen_width - 340, 20 + 110 * (len(self.windows)))
        self.windows[notice_id] = window


def main():
    DBusGMainLoop(set_as_default=True)
    Gtk.init([])
    bus = dbus.SessionBus()
    Server(bus, sys.argv[1])
    Gtk.main()


if __name__ == "__main__":
    main()
