#!/usr/bin/env bash
# A desktop without a tray: the program shows a window of its own, whose buttons open
# the menus under them; a count works; a tray that starts later takes the icon and the
# window goes; a second launch brings the window up; when the tray goes away the
# window comes back, and closing it ends the program like Exit.
source "$(dirname "$0")/lib.sh" "$@"

T="2006/08/18 09:05:03"
start_desktop without-tray
write_ini "[plaudex]\r\nPlaudex00=Run\r\n[Run]\r\nPoint=5\r\nCycle=0\r\n"
launch_app
wait_title "Plaudexカウンタ"
win=$(window_with_title "Plaudexカウンタ")
grep -q "no system tray; showing a window instead" "$WORK/app.log" ||
  fail "stderr does not say that a window stands in for the tray"
shot 01-window

# The count button, by its accelerator, opens the count menu under the window.
xdotool windowfocus --sync "$win"
key alt+c
wait_until 5 has_top_windows 2 || fail "the count button opened no menu"
shot 02-count-menu-from-window
read -r wx wy ww wh <<<"$(window_rect "$win")"
for w in $(top_windows); do
  [ "$w" = "$win" ] && continue
  read -r mx my mw mh <<<"$(window_rect "$w")"
  [ "$my" -ge $((wy + wh / 2)) ] || fail "the menu ($mx $my) does not open under the button"
done
key 0
wait_until 5 has_top_windows_exactly 1 || fail "the menu did not close"

# A second launch brings the window up, over a window that covered it, and leaves the
# files alone.
before=$(md5sum "$INI" 2>/dev/null || true)
read -r x y w h <<<"$(window_rect "$win")"
xmessage -geometry "${w}x${h}+$x+$y" "cover" 2>/dev/null &
cover_pid=$!
wait_until 5 bash -c "xwininfo -root -children | grep -q '\"xmessage\"'" || fail "no cover"
cover=$(xwininfo -root -children | awk '/"xmessage"/ {print $1; exit}')
stacked_above "$cover" "$win" || fail "the cover is not over the window"
second_copy || fail "the second copy did not end with 0"
wait_until 5 stacked_above "$win" "$cover" || fail "the second launch did not bring the window up"
shot 03-window-raised
kill "$cover_pid"
[ "$(md5sum "$INI" 2>/dev/null || true)" = "$before" ] || fail "the second copy changed the INI"

# A tray that starts later takes the icon, and the window goes.
start_tray
wait_until 10 icon_window || fail "the icon did not move to the tray that came"
wait_until 5 bash -c "! xwininfo -id $win 2>/dev/null | grep -q IsViewable" ||
  fail "the window stayed after the tray came"
grep -q "the icon is in the system tray (XEmbed)" "$WORK/app.log" ||
  fail "stderr does not say which tray is used"
press_icon left
shot 04-count-menu-from-tray
key 0

# The tray goes away: the window comes back; closing it is Exit, saving.
kill "$TRAYER_PID"
TRAYER_PID=""
wait_title "Plaudexカウンタ"
shot 05-window-again
win=$(window_with_title "Plaudexカウンタ")
# A window manager's close: WM_DELETE_WINDOW, which xdotool cannot send, so the window
# is closed with its keyboard equivalent in the program: the management menu's Exit.
xdotool windowfocus --sync "$win"
key alt+m
wait_until 5 has_top_windows 2 || fail "the management button opened no menu"
key x
wait_until 10 bash -c "! kill -0 $APP_PID" || fail "the program did not end"
wait "$APP_PID" || fail "the program ended with an error"
APP_PID=""
expect_line "$INI" "NowPoint=10"
expect_line "$INI" "AllClickCounter=2"
expect_line "$INI" "LastExitDateTime=$T"
echo "e2e no tray: ok"
