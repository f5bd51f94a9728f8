#!/usr/bin/python3
"""A StatusNotifierWatcher with a host, as a panel provides them, for the tests.

  sni_watcher.py REGISTRATIONS
    Owns org.kde.StatusNotifierWatcher on the session bus and writes each item that
    registers, as "service path", one per line to the file REGISTRATIONS. The tests
    then act as the host: they read the item's properties and call Activate,
    ContextMenu and SecondaryActivate with screen points (dbus-send).

  sni_watcher.py choose REGISTRATIONS LABEL [LABEL...]
    Does what a host does with the item's own menu (dbusmenu) when the user picks an
    item: AboutToShow, GetLayout, then the "clicked" event of the item reached by the
    labels, one per level of submenus (accelerator marks left out). Prints each
    level's labels; fails when a label is not there or its item is disabled.
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"


class Watcher(dbus.service.Object):
    def __init__(self, bus, registrations):
        self.registrations = registrations
        self.items = []
        super().__init__(dbus.service.BusName(WATCHER, bus), "/StatusNotifierWatcher")

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item may give its bus name or only its object path.
        path = "/StatusNotifierItem"
        if service.startswith("/"):
            service, path = sender, service
        self.items.append(service + path)
        with open(self.registrations, "a") as out:
            out.write(f"{service} {path}\n")
        self.StatusNotifierItemRegistered(service + path)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "IsStatusNotifierHostRegistered": True,
            "ProtocolVersion": dbus.Int32(0),
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
        }


def plain(label):
    return str(label).replace("__", "\0").replace("_", "").replace("\0", "_")


def choose(registrations, labels):
    with open(registrations) as f:
        service, path = f.read().split("\n")[-2].split(" ")
    bus = dbus.SessionBus()
    item = bus.get_object(service, path)
    menu_path = item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
    menu = dbus.Interface(bus.get_object(service, menu_path), "com.canonical.dbusmenu")
    menu.AboutToShow(0)
    _, layout = menu.GetLayout(0, -1, [])
    for depth, wanted in enumerate(labels):
        children = [c for c in layout[2] if c[1].get("visible", True)]
        print(" | ".join(plain(c[1].get("label", "-")) for c in children))
        found = [c for c in children if plain(c[1].get("label", "")) == wanted]
        if not found:
            sys.exit(f"no item '{wanted}'")
        layout = found[0]
        if not layout[1].get("enabled", True):
            sys.exit(f"'{wanted}' is disabled")
        if depth < len(labels) - 1:
            menu.AboutToShow(layout[0])
    menu.Event(layout[0], "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))


def main():
    if sys.argv[1] == "choose":
        choose(sys.argv[2], sys.argv[3:])
        return
    DBusGMainLoop(set_as_default=True)
    watcher = Watcher(dbus.SessionBus(), sys.argv[1])
    GLib.MainLoop().run()
    del watcher


if __name__ == "__main__":
    main()
