#!/usr/bin/python3
"""The test's hands on GNOME Shell, through Mutter's remote desktop interface.

Reads commands, one a line, and writes "done" and the line once Mutter took it:
  move X Y           the pointer to that point of the screen
  press left|right   press and release that button where the pointer is
  key NAME           press and release a key (Down, Up, Right, Left, Return, Escape)
  shot FILE          a screenshot of the whole screen into FILE (PNG)

Mutter moves a pointer to a point only within a screen cast, which needs PipeWire;
relative moves need nothing, so the first move runs into the top-left corner and
goes from there, and later ones go straight from where the pointer is (through the
corner, the pointer would cross the top bar's other buttons and close an open menu). The shell takes screenshots only for a few names; this client
takes the screenshot tool's name, so no screenshot program has to start each time.
"""
import sys
import time

from gi.repository import Gio, GLib

BUTTONS = {"left": 0x110, "right": 0x111, "middle": 0x112}
KEYSYMS = {"Down": 0xFF54, "Up": 0xFF52, "Right": 0xFF53, "Left": 0xFF51,
           "Return": 0xFF0D, "Escape": 0xFF1B}


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def proxy(path, interface):
        return Gio.DBusProxy.new_sync(bus, Gio.DBusProxyFlags.NONE, None,
                                      "org.gnome.Mutter.RemoteDesktop", path, interface, None)

    remote = proxy("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop")
    path = remote.call_sync("CreateSession", None, Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    session = proxy(path, "org.gnome.Mutter.RemoteDesktop.Session")
    session.call_sync("Start", None, Gio.DBusCallFlags.NONE, -1, None)

    def call(method, signature, *args):
        session.call_sync(method, GLib.Variant(signature, args), Gio.DBusCallFlags.NONE, -1, None)

    Gio.bus_own_name_on_connection(bus, "org.gnome.Screenshot", Gio.BusNameOwnerFlags.NONE,
                                   None, None)
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)
    shell = Gio.DBusProxy.new_sync(bus, Gio.DBusProxyFlags.NONE, None, "org.gnome.Shell.Screenshot",
                                   "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
                                   None)

    where = None
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "move":
            target = (float(words[1]), float(words[2]))
            if where is None:
                call("NotifyPointerMotionRelative", "(dd)", -10000.0, -10000.0)
                where = (0.0, 0.0)
            call("NotifyPointerMotionRelative", "(dd)", target[0] - where[0], target[1] - where[1])
            where = target
        elif words[0] == "press":
            call("NotifyPointerButton", "(ib)", BUTTONS[words[1]], True)
            time.sleep(0.05)
            call("NotifyPointerButton", "(ib)", BUTTONS[words[1]], False)
        elif words[0] == "key":
            call("NotifyKeyboardKeysym", "(ub)", KEYSYMS[words[1]], True)
            time.sleep(0.05)
            call("NotifyKeyboardKeysym", "(ub)", KEYSYMS[words[1]], False)
        elif words[0] == "shot":
            taken = shell.call_sync("Screenshot", GLib.Variant("(bbs)", (False, False, words[1])),
                                    Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
            if not taken:
                print("no screenshot: " + line.strip(), file=sys.stderr, flush=True)
                continue
        else:
            print("unknown command: " + line.strip(), file=sys.stderr, flush=True)
            continue
        print("done " + line.strip(), flush=True)
    session.call_sync("Stop", None, Gio.DBusCallFlags.NONE, -1, None)


if __name__ == "__main__":
    main()
