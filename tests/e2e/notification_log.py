#!/usr/bin/python3
"""Writes down what passes between the program and a real notification server.

  notification_log.py CALLS
    Watches the session bus as a monitor (org.freedesktop.DBus.Monitoring) and
    writes each Notify (with the id the server gave it), CloseNotification,
    ActionInvoked and NotificationClosed to the file CALLS, one line of JSON each,
    as the tests' stand-in server writes its own calls; a Notify also names the
    server that answered it (its unique name on the bus):
      {"call": "Notify", "id": 3, "replaces": 0, "app": "Plaudex", "summary": ...,
       "body": ..., "actions": [...], "urgency": 1, "resident": true,
       "timeout": 0, "desktop-entry": ..., "server": ":1.7"}
    Prints "ready" on standard output once it watches.
"""
import json
import sys

import dbus
import dbus.lowlevel
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib


def notify_record(notice_id, app, replaces, icon, summary, body, actions, hints, timeout):
    """A Notify call as the tests read it, whichever server took it."""
    return {
        "call": "Notify", "id": notice_id, "replaces": int(replaces), "app": str(app),
        "icon": str(icon), "summary": str(summary), "body": str(body),
        "actions": [str(a) for a in actions],
        "desktop-entry": str(hints.get("desktop-entry", "")),
        "urgency": int(hints.get("urgency", 1)),
        "resident": bool(hints.get("resident", False)),
        "timeout": int(timeout),
    }


INTERFACE = "org.freedesktop.Notifications"


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    calls = sys.argv[1]
    notifies = {}

    def record(entry):
        with open(calls, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def seen(_bus, message):
        kind = message.get_type()
        if kind == dbus.lowlevel.MESSAGE_TYPE_METHOD_RETURN:
            call = notifies.pop((message.get_destination(), message.get_reply_serial()), None)
            if call is not None:
                call["id"] = int(message.get_args_list()[0])
                call["server"] = str(message.get_sender())
                record(call)
            return
        if message.get_interface() != INTERFACE:
            return
        member = message.get_member()
        args = message.get_args_list()
        if kind == dbus.lowlevel.MESSAGE_TYPE_METHOD_CALL and member == "Notify":
            notifies[(message.get_sender(), message.get_serial())] = notify_record(None, *args)
        elif kind == dbus.lowlevel.MESSAGE_TYPE_METHOD_CALL and member == "CloseNotification":
            record({"call": "CloseNotification", "id": int(args[0])})
        elif kind == dbus.lowlevel.MESSAGE_TYPE_SIGNAL and member == "ActionInvoked":
            record({"call": "ActionInvoked", "id": int(args[0]), "action": str(args[1])})
        elif kind == dbus.lowlevel.MESSAGE_TYPE_SIGNAL and member == "NotificationClosed":
            record({"call": "NotificationClosed", "id": int(args[0]), "reason": int(args[1])})

    rules = [
        "type='method_call',interface='%s'" % INTERFACE,
        "type='signal',interface='%s'" % INTERFACE,
        "type='method_return'",
    ]
    monitoring = dbus.Interface(bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"),
                                "org.freedesktop.DBus.Monitoring")
    monitoring.BecomeMonitor(rules, dbus.UInt32(0))
    bus.add_message_filter(seen)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
