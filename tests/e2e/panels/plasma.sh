#!/usr/bin/env bash
# KDE Plasma 5.27 on Xvfb: plasmashell's system tray under KWin, with the services it
# expects on the session bus. Plasma calls Activate and ContextMenu with the press's
# point, inside the panel; the count menu (a digit counts, and the icon's number of
# what is still open today goes) and the management menu (Exit) open beside it without
# covering the icon. A reminder that comes due shows in Plasma's own notification popup
# and stays there, in Japanese and, after a start in English, in English; its Count in
# the popup counts and takes it away.
source "$(dirname "$0")/lib.sh" "$@"

export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 QT_QPA_PLATFORM=xcb
start_desktop without-tray
# The program as an install leaves it: its launcher and its icon, by which Plasma heads
# the program's notices.
SOURCE_DIR=$(cd "$PANELS_DIR/../../.." && pwd)
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_DATA_HOME/icons/hicolor/scalable/apps"
sed 's/@PLAUDEX_APP_ID@/io.github.plaudex.Plaudex/' "$SOURCE_DIR/data/plaudex.desktop.in" \
  >"$XDG_DATA_HOME/applications/io.github.plaudex.Plaudex.desktop"
cp "$SOURCE_DIR/src/backends/qt/resources/plaudex.svg" \
  "$XDG_DATA_HOME/icons/hicolor/scalable/apps/io.github.plaudex.Plaudex.svg"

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
# Plasma's notification popups are windows of plasmashell's, one id a line.
plasma_windows() { xdotool search --onlyvisible --class '^plasmashell$' 2>/dev/null | sort; }
# answered_by_plasma N: N notices of Walk were answered, the last by plasmashell itself.
answered_by_plasma() {
  local server pid
  [ "$(notice_count Walk)" -ge "$1" ] || return 1
  server=$(notice_calls Walk | tail -1 | sed -n 's/.*"server": "\([^"]*\)".*/\1/p')
  pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetConnectionUnixProcessID "string:$server" | awk '/uint32/ {print $2}')
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = plasmashell ]
}
# wait_popup BEFORE: waits for a window of plasmashell's that is not in BEFORE; its id
# goes to POPUP, "x y w h" to POPUP_RECT, the second it was seen to POPUP_AT.
new_popup() { comm -13 <(echo "$1") <(plasma_windows) | head -1 | grep .; }
wait_popup() {
  wait_until 10 new_popup "$1" || fail "plasmashell showed no popup"
  POPUP=$(new_popup "$1")
  POPUP_AT=$SECONDS
  sleep 0.5
  POPUP_RECT=$(window_rect "$POPUP")
}
# popup_picture NAME: the popup and 10 px around it, in $WORK/NAME.png and the artifacts.
popup_picture() {
  local x y w h
  read -r x y w h <<<"$POPUP_RECT"
  import -window root -crop "$((w + 20))x$((h + 20))+$((x - 10))+$((y - 10))" +repage "$WORK/$1.png"
  cp "$WORK/$1.png" "$ARTIFACTS/$1.png"
}
# popup_has_icons NAME: the program's orange in the popup's header (the launcher's
# icon) and below it (the notice's own image), on picture NAME.
popup_has_icons() {
  local w h
  read -r _ _ w h <<<"$POPUP_RECT"
  icon_in_image "$WORK/$1.png" 10 10 $((w + 10)) 36 >/dev/null &&
    icon_in_image "$WORK/$1.png" 10 36 $((w + 10)) $((h + 10)) >/dev/null
}
popup_shown() { plasma_windows | grep -qx "$POPUP"; }
popup_gone() { ! popup_shown; }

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

# A reminder on Plasma's own notification server. Walk comes from another machine with
# its 09:00 due already; the program takes it in at its next look (a status asked from a
# shell). Plasma's popup heads it with the program's icon (from the launcher that the
# desktop-entry hint names) and shows the action's name, its own icon and the Count
# button, past the 5 seconds Plasma keeps a notice that may expire.
start_notice_log
popups_before=$(plasma_windows)
sed -i 's/^Plaudex00=Run\r$/Plaudex00=Run\r\nPlaudex01=Walk\r/' "$INI"
printf '[Walk]\r\nPoint=1\r\nCycle=0\r\nRemindAt=09:00\r\n' >>"$INI"
(cd "$APP_DIR" && XDG_RUNTIME_DIR=$RUNTIME_DIR ./plaudex --status) >"$WORK/status.out" 2>&1 ||
  fail "plaudex --status failed: $(cat "$WORK/status.out")"
wait_until 10 answered_by_plasma 1 || fail "plasmashell answered no notice of Walk: $(cat "$NOTICES")"
grep -qF '"actions": ["default", "カウントメニューを開く", "count", "カウント"]' <<<"$(notice_calls Walk)" ||
  fail "the notice offers no カウント: $(notice_calls Walk)"
wait_popup "$popups_before"
popup_picture plasma-notice-ja
popup_has_icons plasma-notice-ja || fail "the popup shows no icon of ours in its header and beside the text"
sleep 6
popup_shown || fail "the popup went after $((SECONDS - POPUP_AT)) s"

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

# Exit takes the notice away. The next start, in English, says the reminder again: the
# run before began after its time, so its clean end does not stand for it.
wait_until 5 popup_gone || fail "the popup stayed after Exit"
popups_before=$(plasma_windows)
LANGUAGE=en launch_app
wait_until 10 answered_by_plasma 2 || fail "plasmashell answered no notice in English: $(cat "$NOTICES")"
notice_calls Walk | tail -1 | grep -qF '"actions": ["default", "Open the count menu", "count", "Count"]' ||
  fail "the notice offers no Count: $(notice_calls Walk | tail -1)"
wait_popup "$popups_before"
popup_picture plasma-notice-en
popup_has_icons plasma-notice-en || fail "the English popup shows no icon of ours"
# Its Count, at the popup's bottom right, counts Walk, and the notice goes with the count.
read -r px py pw ph <<<"$POPUP_RECT"
xdotool mousemove $((px + pw - 20)) $((py + ph - 16)) click 1
walk_points_are() { [ "$(tr -d '\r' <"$INI" | sed -n '/^\[Walk\]$/,/^\[/s/^NowPoint=//p')" = "$1" ]; }
wait_until 5 walk_points_are 1 ||
  fail "Count in Plasma's popup did not count Walk: $(tr -d '\r' <"$INI")"
wait_until 5 popup_gone || fail "the popup stayed after its Count"
# Off the icon, whose hover would pale its orange.
xdotool mousemove 100 100
wait_icon_x11 30
press_icon_x11 right
key x
program_ended
echo "e2e Plasma: ok"
