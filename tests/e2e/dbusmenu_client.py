#!/usr/bin/python3
"""A tray host's side of the item's menu (com.canonical.dbusmenu), for the tests.

  dbusmenu_client.py REGISTRATIONS STEP [ARG...]

Each step does what a host (or any client on the session bus) may do and exits
non-zero with a message when the item answers otherwise than a sound host expects:

  protocol        the revision stays while nothing changes (AboutToShow says no update
                  is needed), unknown ids and methods get the protocol's errors, and
                  the item answers every property a host reads
  event-twice L   sends the "clicked" event twice, without AboutToShow between, for
                  the item labelled L of the top menu; then waits for LayoutUpdated
  event-group L   the same item chosen through EventGroup, beside an id never sent
  bogus-event     an event for an id no layout held: an error and nothing done
"""
import sys

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

MENU = "com.canonical.dbusmenu"
ITEM = "org.kde.StatusNotifierItem"


def plain(label):
    return str(label).replace("__", "\0").replace("_", "").replace("\0", "_")


def fail(message):
    sys.exit("dbusmenu_client: " + message)


def dbus_error(call, *args):
    try:
        call(*args)
    except dbus.DBusException as e:
        return e.get_dbus_name()
    return None


class Host:
    def __init__(self, registrations):
        with open(registrations) as f:
            self.service, path = f.read().split("\n")[-2].split(" ")
        self.bus = dbus.SessionBus()
        self.item_object = self.bus.get_object(self.service, path)
        self.item = dbus.Interface(self.item_object, ITEM)
        menu_path = self.item_object.Get(ITEM, "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
        self.menu = dbus.Interface(self.bus.get_object(self.service, menu_path), MENU)
        self.updates = []
        self.bus.add_signal_receiver(
            lambda revision, parent: self.updates.append(int(revision)), "LayoutUpdated", MENU,
            self.service, menu_path)

    def layout(self):
        revision, root = self.menu.GetLayout(0, -1, [])
        return int(revision), root

    def top_item(self, label):
        _, root = self.layout()
        for child in root[2]:
            if plain(child[1].get("label", "")) == label:
                return int(child[0])
        fail(f"no item '{label}' in the top menu")

    def wait_for_update(self, seconds=5):
        loop = GLib.MainLoop()
        GLib.timeout_add(100, lambda: (loop.quit() if self.updates else True))
        GLib.timeout_add(seconds * 1000, loop.quit)
        loop.run()
        return bool(self.updates)


def protocol(host):
    revision, root = host.layout()
    for _ in range(3):
        if host.menu.AboutToShow(0):
            fail("AboutToShow asks for an update though nothing changed")
    again, _ = host.layout()
    if again != revision:
        fail(f"the revision rose from {revision} to {again} with nothing changed")
    ids = [int(c[0]) for c in root[2]]
    updates, errors = host.menu.AboutToShowGroup(dbus.Array([0] + ids + [99999], signature="i"))
    if list(updates) or list(errors) != [99999]:
        fail(f"AboutToShowGroup answered {list(updates)}, {list(errors)}")
    labelled = next(c for c in root[2] if "label" in c[1])
    if host.menu.GetProperty(labelled[0], "label") != labelled[1]["label"]:
        fail("GetProperty does not give the layout's label")
    expected = {
        (MENU, "NoSuchMethod"): "org.freedesktop.DBus.Error.UnknownMethod",
        (ITEM, "NoSuchMethod"): "org.freedesktop.DBus.Error.UnknownMethod",
    }
    for (interface, method), name in expected.items():
        target = host.menu if interface == MENU else host.item
        got = dbus_error(target.get_dbus_method(method, interface))
        if got != name:
            fail(f"{interface}.{method} answered {got}, not {name}")
    for method, args in (("XAyatanaSecondaryActivate", (dbus.UInt32(0),)),
                         ("ProvideXdgActivationToken", ("token-of-the-test",))):
        got = dbus_error(host.item.get_dbus_method(method, ITEM), *args)
        if got:
            fail(f"{method} answered {got}")
    properties = host.item_object.GetAll(ITEM, dbus_interface=dbus.PROPERTIES_IFACE)
    for name in ("Category", "Id", "Title", "Status", "WindowId", "IconName", "IconPixmap",
                 "OverlayIconName", "OverlayIconPixmap", "AttentionIconName",
                 "AttentionIconPixmap", "AttentionMovieName", "ToolTip", "ItemIsMenu", "Menu",
                 "IconThemePath"):
        if name not in properties:
            fail(f"the item has no property {name}")
    print(f"protocol: ok at revision {revision}")


def event_twice(host, label):
    item = host.top_item(label)
    revision, _ = host.layout()
    for _ in range(2):
        host.menu.Event(item, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))
    if not host.wait_for_update():
        fail("no LayoutUpdated after the count")
    newer, root = host.layout()
    if newer <= revision:
        fail(f"the revision stayed at {revision} after the count")
    state = next(c for c in root[2] if int(c[0]) == item)[1]
    print(f"event-twice: revision {revision} -> {newer}, enabled now {bool(state['enabled'])}")


def event_group(host, label):
    item = host.top_item(label)
    events = dbus.Array([(item, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0)),
                         (99999, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))],
                        signature="(isvu)")
    errors = list(host.menu.EventGroup(events))
    if errors != [99999]:
        fail(f"EventGroup's id errors are {errors}")
    if not host.wait_for_update():
        fail("no LayoutUpdated after the EventGroup's count")
    print("event-group: ok")


def bogus_event(host):
    host.layout()
    got = dbus_error(host.menu.Event, 99999, "clicked", dbus.Int32(0, variant_level=1),
                     dbus.UInt32(0))
    if not got:
        fail("an event for an id no layout held was taken")
    # GNOME, LXQt and Plasma tell the root when the menu opens and closes.
    for event in ("opened", "closed"):
        root = dbus_error(host.menu.Event, 0, event, dbus.Int32(0, variant_level=1),
                          dbus.UInt32(0))
        if root:
            fail(f"the root's '{event}' was answered {root}")
    print(f"bogus-event: {got}")


def main():
    DBusGMainLoop(set_as_default=True)
    host = Host(sys.argv[1])
    step = sys.argv[2]
    if step == "protocol":
        protocol(host)
    elif step == "event-twice":
        event_twice(host, sys.argv[3])
    elif step == "event-group":
        event_group(host, sys.argv[3])
    elif step == "bogus-event":
        bogus_event(host)
    else:
        fail(f"unknown step {step}")


if __name__ == "__main__":
    main()
