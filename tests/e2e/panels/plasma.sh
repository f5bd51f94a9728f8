#!/usr/bin/env bash
# KDE Plasma 5.27 on Xvfb: plasmashell's system tray under KWin, with the services it
# expects on the session bus. Plasma calls Activate and ContextMenu with the press's
# point, inside the panel; the count menu (a digit counts, and the icon's number of
# what is still open today goes) and the management menu (Exit) open beside it without
# covering the icon.
source "$(dirname "$0")/lib.sh" "$@"

export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 QT_QPA_PLATFORM=xcb
start_desktop without-tray
start_watched_bus
# Services started by the bus must find the X server.
dbus-update-activation-environment DISPLAY XDG_CURRENT_DESKTOP KDE_FULL_SESSION KDE_SESSION_VERSION \
  QT_QPA_PLATFORM HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_RUNTIME_DIR ||
  fail "the bus took no activation environment"
kwin_x11 >"$WORK/kwin.log" 2>&1 &
"$(dpkg -L kactivitymanagerd | grep 'libexec/kactivitymanagerd$' | head -1)" >"$WORK/kactivitymanagerd.log" 2>&1 &
kglobalaccel5 >"$WORK/kglobalaccel.log" 2>&1 &
wait_until 20 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
  org.freedesktop.DBus.GetNameOwner string:org.kde.ActivityManager ||
  fail "kactivitymanagerd did not start"
plasmashell >"$WORK/plasmashell.log" 2>&1 &
wait_until 60 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
  org.freedesktop.DBus.GetNameOwner string:org.kde.StatusNotifierWatcher ||
  fail "plasmashell took no StatusNotifierWatcher"
# The default panel along the bottom of the 1024x768 screen.
PANEL_STRIP="0 720 1024 768"

T="2006/08/18 09:05:03"
write_ini "[plaudex]\r\nPlaudex00=Run\r\nIconShows=1\r\n[Run]\r\nPoint=5\r\nCycle=0\r\n"
launch_app
wait_icon_x11 30
shot 01-icon
icon_picture icon-open-1 || fail "no picture of the icon"
has_disc icon-open-1 || fail "the icon shows no number of what is still open today"

# Left press: the count menu, off the icon; its digit counts.
press_icon_x11 left
shot 02-left-press-count-menu
own_window "$MENU" || fail "the left press opened someone else's window"
rects_overlap "$ICON_RECT" "$(window_rect "$MENU")" &&
  fail "the count menu ($(window_rect "$MENU")) covers the icon ($ICON_RECT)"
key 0
wait_until 5 grep -q "NowPoint=5" "$INI" || fail "the digit in the count menu did not count"
wait_until 5 has_no_top_windows || fail "the count menu stayed open"
xdotool mousemove 100 100
wait_until 5 number_gone_from icon-open-1 || fail "the icon's number did not go with the count"

# Right press: the management menu (Plasma draws it from the item's menu, or asks
# for ours), off the icon; Exit in it.
press_icon_x11 right
shot 03-right-press-management-menu
rects_overlap "$ICON_RECT" "$(window_rect "$MENU")" &&
  fail "the management menu ($(window_rect "$MENU")) covers the icon ($ICON_RECT)"
key x
program_ended
expect_line "$INI" "NowPoint=5"
expect_line "$INI" "LastExitDateTime=$T"
echo "e2e Plasma: ok"
