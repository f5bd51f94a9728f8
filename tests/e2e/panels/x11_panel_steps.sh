# The steps every panel on X11 must pass, sourced by its scenario after the X server,
# the bus and the window manager run; the scenario gives start_panel, PANEL_PID and
# PANEL_STRIP. A left press and a digit count, and the icon's number of what is still
# open today goes; a right press shows the management menu, where an option is toggled; a second launch opens the count menu beside the
# icon; the panel goes and comes back; Exit from the right press ends with 0.

T="2006/08/18 09:05:03"
write_ini "[plaudex]\r\nPlaudex00=Run\r\nNowPointHide=1\r\nIconShows=1\r\n[Run]\r\nPoint=5\r\nCycle=0\r\n"
start_panel
wait_until 15 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
  org.freedesktop.DBus.GetNameOwner string:org.kde.StatusNotifierWatcher ||
  fail "the panel took no StatusNotifierWatcher"
launch_app
wait_icon_x11
shot 01-icon
icon_picture icon-open-1 || fail "no picture of the icon"
has_disc icon-open-1 || fail "the icon shows no number of what is still open today"
grep -q "the icon is on the StatusNotifierItem host" "$WORK/app.log" ||
  fail "stderr does not say that the StatusNotifierItem host is used"

# Left press: the count menu; its digit counts.
press_icon_x11 left
shot 02-left-press-count-menu
own_window "$MENU" || fail "the left press opened someone else's window"
rects_overlap "$ICON_RECT" "$(window_rect "$MENU")" && fail "the count menu covers the icon"
key 0
wait_until 5 grep -q "NowPoint=5" "$INI" || fail "the digit in the count menu did not count"
wait_until 5 has_no_top_windows || fail "the count menu stayed open"
xdotool mousemove 100 100
wait_until 5 number_gone_from icon-open-1 || fail "the icon's number did not go with the count"

# Right press: the management menu, whoever draws it; its option item is checked
# through the menu's accelerators and the INI file says so.
press_icon_x11 right
shot 03-right-press-management-menu
key o
shot 04-options-submenu
key p
wait_until 5 ini_value_is NowPointHide 0 ||
  fail "the right press did not give the management menu (no option was toggled)"
# The next left press is not swallowed by the menu before.
press_icon_x11 left
own_window "$MENU" || fail "the left press after the management menu opened someone else's window"
key Escape
wait_until 5 has_no_top_windows || fail "the count menu did not close"

# A second launch: the count menu beside the icon, wherever the pointer is.
xdotool mousemove 100 100
second_copy || fail "the second copy did not end with 0"
wait_until 5 has_top_windows 1 || fail "the second launch showed no menu"
sleep 0.3
shot 05-second-launch-count-menu
menu=$(open_menu)
rects_overlap "$ICON_RECT" "$(window_rect "$menu")" && fail "the second launch's menu covers the icon"
near "$ICON_RECT" "$(window_rect "$menu")" 40 ||
  fail "the second launch's menu ($(window_rect "$menu")) is not beside the icon ($ICON_RECT)"
key Escape
wait_until 5 has_no_top_windows || fail "the second launch's menu did not close"

# The panel goes: the window stands in (within 2 s, with a margin for a busy
# machine) and stderr says so; the panel comes back: the icon goes back to it.
notices=$(grep -c "showing a window instead" "$WORK/app.log" || true)
kill "$PANEL_PID"
wait "$PANEL_PID" 2>/dev/null || true
wait_until 4 no_tray_window_shown || fail "no window after the panel went away"
shot 06-panel-gone-window
[ "$(grep -c "showing a window instead" "$WORK/app.log" || true)" -gt "$notices" ] ||
  fail "stderr does not say that the tray went away"
start_panel
wait_icon_x11 20
wait_until 5 no_tray_window_hidden ||
  fail "the window stayed after the panel came back"
shot 07-panel-back-icon

# Exit from the right press.
press_icon_x11 right
key x
program_ended
expect_line "$INI" "NowPoint=5"
expect_line "$INI" "NowPointHide=0"
expect_line "$INI" "LastExitDateTime=$T"
# The host found every property it asked the item for.
! grep -i "no property" "$WORK/panel.log" || fail "the panel missed properties of the item"
