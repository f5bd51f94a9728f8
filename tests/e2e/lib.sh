#!/usr/bin/env bash
# The desktop end-to-end harness: a private X server with a real XEmbed tray, the
# real plaudex binary in a folder of its own (portable mode), xdotool for the
# user's hands and ImageMagick for the screenshots we keep.
#
# A scenario script sources this file with the binary's path and an artifacts
# folder, then drives the program with the functions below; any failed check ends
# it with a message and a non-zero exit.
set -euo pipefail

PLAUDEX_BIN=$(readlink -f "$1")
ARTIFACTS=$2
mkdir -p "$ARTIFACTS"
rm -f "$ARTIFACTS"/*.png

WORK=$(mktemp -d /tmp/plaudex-e2e-XXXXXX)
APP_DIR=$WORK/app
RUNTIME_DIR=$WORK/runtime
CLOCK_FILE=$WORK/clock
mkdir -p "$APP_DIR" "$RUNTIME_DIR"
chmod 700 "$RUNTIME_DIR"
# copy_program FOLDER: the program as a portable folder holds it: the launcher and, where
# the build made them, the command line and the tray it loads.
copy_program() {
  cp "$PLAUDEX_BIN" "$1/plaudex"
  local part
  for part in plaudex-cli.so plaudex-tray.so; do
    if [ -f "$(dirname "$PLAUDEX_BIN")/$part" ]; then
      cp "$(dirname "$PLAUDEX_BIN")/$part" "$1/$part"
    fi
  done
}
copy_program "$APP_DIR"
INI=$APP_DIR/plaudex.ini
LOG=$APP_DIR/plaudex.log
export LANG=C.UTF-8
# The program speaks Japanese here, as these scenarios expect; a scenario in English
# sets LANGUAGE=en after sourcing this file.
export LANGUAGE=ja
# The single-instance lock lives in the user's state folder, which every start finds
# whatever its runtime folder: a scenario keeps its own.
export XDG_STATE_HOME=$WORK/state
# No desktop's bus: a scenario that wants one starts its own (start_bus).
unset DBUS_SESSION_BUS_ADDRESS
FAKETIME_LIB=$(dpkg -L libfaketime | grep '/libfaketime.so.1$' | head -1)
APP_PID=""
XVFB_PID=""
TRAYER_PID=""
BUS_PID=""
WATCHER_PID=""
# A command that runs the program as another user (setpriv …), for hosts that
# refuse to run as root; empty runs it as this user.
RUN_AS=""

cleanup() {
  [ -n "$APP_PID" ] && kill -KILL "$APP_PID" 2>/dev/null || true
  [ -n "$TRAYER_PID" ] && kill "$TRAYER_PID" 2>/dev/null || true
  [ -n "$WATCHER_PID" ] && kill "$WATCHER_PID" 2>/dev/null || true
  [ -n "${DUNST_PID:-}" ] && kill "$DUNST_PID" 2>/dev/null || true
  [ -n "${NOTICE_LOG_PID:-}" ] && kill "$NOTICE_LOG_PID" 2>/dev/null || true
  [ -n "$BUS_PID" ] && kill "$BUS_PID" 2>/dev/null || true
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    # The next test may pick the same display number: it must find this server gone,
    # not connect to it while it dies.
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  [ -n "${PLAUDEX_E2E_KEEP:-}" ] && rm -rf "$PLAUDEX_E2E_KEEP" && cp -a "$WORK" "$PLAUDEX_E2E_KEEP"
  echo "FAIL: $*" >&2
  shot "failure" || true
  if [ -f "$WORK/app.log" ]; then
    echo "--- program output" >&2
    cat "$WORK/app.log" >&2
  fi
  exit 1
}

# wait_until SECONDS COMMAND...: polls until COMMAND succeeds.
wait_until() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

# disc_pixels NAME: how many pixels of picture NAME have the dark disc's colour (#1b1f24)
# that the number stands on, which no panel of these tests is painted in.
disc_pixels() {
  convert "$WORK/$1.png" txt:- | awk -F'[ ,:()]+' '
    function near(v, c) { return v >= c - 4 && v <= c + 4 }
    NR > 1 && near($3, 27) && near($4, 31) && near($5, 36) { n++ }
    END { print n + 0 }'
}
has_disc() { [ "$(disc_pixels "$1")" -ge 4 ]; }

# Starts the X server and the tray, at the screen edge TRAY_EDGE names (default
# bottom); "start_desktop without-tray" starts the X server alone.
start_desktop() {
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  export DISPLAY=:$n
  # -noreset: by default the server resets when its last client leaves, and a client
  # that connects in that instant (the tray, right after xdpyinfo) is refused.
  Xvfb "$DISPLAY" -noreset -screen 0 1024x768x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  wait_until 10 xdpyinfo || fail "Xvfb did not start"
  [ "${1:-}" = "without-tray" ] || start_tray
}

# Starts the XEmbed tray (trayer) on the running X server.
start_tray() {
  trayer --edge "${TRAY_EDGE:-bottom}" --align right --widthtype request --height 32 --SetDockType true \
    --expand false >"$WORK/trayer.log" 2>&1 &
  TRAYER_PID=$!
  wait_until 10 xdotool search --name '^panel$' || fail "the tray did not start"
}

# A private session bus for this scenario alone; "start_bus without-activation" makes one
# that starts no service on demand (a session whose notification server comes late).
start_bus() {
  local info config=(--session)
  if [ "${1:-}" = without-activation ]; then
    config=(--config-file="$(dirname "${BASH_SOURCE[0]}")/../qt/private_session_bus.conf")
  fi
  info=$(dbus-daemon "${config[@]}" --fork --nopidfile --print-address=1 --print-pid=1)
  DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$info")
  BUS_PID=$(sed -n 2p <<<"$info")
  export DBUS_SESSION_BUS_ADDRESS
}

# Starts the StatusNotifierWatcher (our stand-in for a panel) on that bus.
REGISTRATIONS=$WORK/registrations
start_watcher() {
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/sni_watcher.py" "$REGISTRATIONS" \
    >"$WORK/watcher.log" 2>&1 &
  WATCHER_PID=$!
  wait_until 10 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetNameOwner string:org.kde.StatusNotifierWatcher ||
    fail "the watcher did not start"
}

# The bus name of the item that registered last.
sni_service() { tail -1 "$REGISTRATIONS" | cut -d' ' -f1; }
sni_registered() { [ -s "$REGISTRATIONS" ]; }

# sni_call METHOD X Y: the host's call of Activate, ContextMenu or SecondaryActivate.
sni_call() {
  dbus-send --session --print-reply --dest="$(sni_service)" /StatusNotifierItem \
    "org.kde.StatusNotifierItem.$1" "int32:$2" "int32:$3" >/dev/null ||
    fail "the item did not answer $1"
}

# sni_choose LABEL...: picks an item of the item's own menu as a host would (dbusmenu).
sni_choose() {
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/sni_watcher.py" choose "$REGISTRATIONS" "$@" ||
    fail "could not choose '$*' in the host's menu"
}

# A headless Wayland compositor in place of the X server; the program runs on it.
start_wayland() {
  export XDG_RUNTIME_DIR=$RUNTIME_DIR
  export WAYLAND_DISPLAY=plaudex-wayland
  weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 \
    >"$WORK/weston.log" 2>&1 &
  XVFB_PID=$!
  wait_until 10 test -S "$RUNTIME_DIR/$WAYLAND_DISPLAY" || fail "weston did not start"
  unset DISPLAY
  export QT_QPA_PLATFORM=wayland
}

# sni_property NAME: the item's property as dbus-send prints it.
sni_property() {
  dbus-send --session --print-reply --dest="$(sni_service)" /StatusNotifierItem \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem "string:$1"
}

# The program sees this local time until set_clock changes it.
set_clock() {
  echo "$1" >"$CLOCK_FILE"
}

# Starts plaudex with a frozen clock (UTC) and waits for its tray icon.
start_app() {
  launch_app
  wait_until 15 icon_window || fail "no tray icon appeared"
}

# Starts plaudex with a frozen clock (UTC) without waiting for anything.
launch_app() {
  [ -f "$CLOCK_FILE" ] || set_clock "2006-08-18 09:05:03"
  # The library is preloaded directly (not through the faketime wrapper, which
  # forks) so that APP_PID is the program itself and signals reach it.
  # RUN_AS comes first, so that the clock's library is loaded by the program alone.
  (cd "$APP_DIR" && exec $RUN_AS env XDG_RUNTIME_DIR="$RUNTIME_DIR" TZ=UTC LD_PRELOAD="$FAKETIME_LIB" \
    FAKETIME_DONT_FAKE_MONOTONIC=1 FAKETIME_TIMESTAMP_FILE="$CLOCK_FILE" FAKETIME_NO_CACHE=1 \
    ./plaudex) >>"$WORK/app.log" 2>&1 &
  APP_PID=$!
}

# Runs a second copy as a launcher would; its exit code is the function's.
second_copy() {
  (cd "$APP_DIR" && XDG_RUNTIME_DIR=$RUNTIME_DIR timeout 10 $RUN_AS ./plaudex) >>"$WORK/second.log" 2>&1
}

# The icon is the program's only window that the tray has taken in.
icon_window() {
  local w
  for w in $(xdotool search --onlyvisible --classname '^plaudex$' 2>/dev/null); do
    if [ "$(parent_of "$w")" != "$(root_window)" ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

root_window() { xwininfo -root | awk '/Window id:/ {print $4}'; }
parent_of() { xwininfo -children -id "$1" | awk '/Parent window id:/ {print $4}'; }

# Visible top-level windows of the program: menus, boxes, the form.
top_windows() {
  local w root
  root=$(root_window)
  for w in $(xdotool search --onlyvisible --classname '^plaudex$' 2>/dev/null); do
    [ "$(parent_of "$w")" = "$root" ] && echo "$w"
  done
  return 0
}
count_top_windows() { top_windows | wc -l; }
has_top_windows() { [ "$(count_top_windows)" -ge "$1" ]; }
has_top_windows_exactly() { [ "$(count_top_windows)" -eq "$1" ]; }
has_no_top_windows() { [ "$(count_top_windows)" -eq 0 ]; }

window_title() { xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
window_with_title() {
  local w
  for w in $(top_windows); do
    [ "$(window_title "$w")" = "$1" ] && echo "$w" && return 0
  done
  return 1
}
wait_title() { wait_until 10 window_with_title "$1" || fail "no window titled '$1'"; }

# press_icon left|right: presses that button on the icon and waits for the menu.
press_icon() {
  local button=1
  [ "$1" = right ] && button=3
  local before
  before=$(count_top_windows)
  local x y
  eval "$(xdotool getwindowgeometry --shell "$(icon_window)")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click "$button"
  wait_until 10 has_top_windows $((before + 1)) || fail "no menu opened on the $1 press"
  sleep 0.2
}

# key KEY...: types keys into whatever has the focus (a menu's accelerators, the form).
key() {
  xdotool key --delay 80 "$@"
  sleep 0.3
}

# Types text, Japanese included.
type_text() {
  xdotool type --delay 60 "$1"
  sleep 0.3
}

# The menu (or other top-level window) of the program that is open now.
open_menu() { top_windows | head -1; }

# window_rect WINDOW: "x y width height" of a window on the screen.
window_rect() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$X $Y $WIDTH $HEIGHT"
}

# stacked_above A B: window A is above window B among the screen's top-level windows.
stacked_above() {
  local a b
  a=$(printf '0x%x' "$1")
  b=$(printf '0x%x' "$2")
  # Listed from the top of the stack down.
  xwininfo -root -children | awk -v a="$a" -v b="$b" '$1 == a {print "a"; exit} $1 == b {print "b"; exit}' |
    grep -qx a
}

# rects_overlap "x y w h" "x y w h": true when the two rectangles share a pixel.
rects_overlap() {
  local ax ay aw ah bx by bw bh
  read -r ax ay aw ah <<<"$1"
  read -r bx by bw bh <<<"$2"
  [ $ax -lt $((bx + bw)) ] && [ $bx -lt $((ax + aw)) ] && [ $ay -lt $((by + bh)) ] &&
    [ $by -lt $((ay + ah)) ]
}

shot() {
  import -window root "$ARTIFACTS/$1.png"
}

# exit_app: chooses Exit from the management menu and waits for the process to end.
exit_app() {
  press_icon right
  key x
  wait_until 10 bash -c "! kill -0 $APP_PID" || fail "the program did not end on Exit"
  wait "$APP_PID" || fail "the program ended with an error"
  APP_PID=""
}

# expect_bytes FILE UTF8_TEXT: the file holds exactly the CP932 bytes of the text.
expect_bytes() {
  local expected="$WORK/expected"
  printf '%b' "$2" | iconv -f UTF-8 -t CP932 >"$expected"
  cmp -s "$expected" "$1" || {
    echo "--- expected" >&2
    iconv -f CP932 -t UTF-8 <"$expected" | cat -A >&2
    echo "--- actual" >&2
    iconv -f CP932 -t UTF-8 <"$1" | cat -A >&2
    fail "$1 differs from what was expected"
  }
}

# expect_line FILE UTF8_LINE: the file holds this line (CR LF ended) somewhere.
expect_line() {
  printf '%b\r\n' "$2" | iconv -f UTF-8 -t CP932 >"$WORK/line"
  grep -qF -f <(head -c -2 "$WORK/line") "$1" || {
    iconv -f CP932 -t UTF-8 <"$1" >&2
    fail "$1 has no line '$2'"
  }
}

write_ini() {
  printf '%b' "$1" | iconv -f UTF-8 -t CP932 >"$INI"
}

# dunst, a notification server people run, on the scenario's bus. Its context menu (what
# `dunstctl context` opens, as the person's shortcut does) is answered by a picker in
# place of dmenu: it takes the line that names $WORK/pick (say "#Count (Walk)") and
# writes what it was offered to $WORK/dunst-menu. NOTICES gets the calls between the
# program and the server (notification_log.py).
NOTICES=$WORK/notices.jsonl
DUNST_PID=""
NOTICE_LOG_PID=""
start_dunst() {
  cat >"$WORK/dunst-pick" <<PICK
#!/bin/sh
cat >"$WORK/dunst-menu"
grep -m1 -F -- "\$(cat "$WORK/pick")" "$WORK/dunst-menu"
PICK
  chmod +x "$WORK/dunst-pick"
  cat >"$WORK/dunstrc" <<CONF
[global]
font = IPAPGothic 11
width = 340
origin = top-right
offset = 10x10
frame_width = 2
format = "<b>%s</b>\n%b"
dmenu = $WORK/dunst-pick
CONF
  start_notice_log
  dunst -config "$WORK/dunstrc" >>"$WORK/dunst.log" 2>&1 &
  DUNST_PID=$!
  wait_until 10 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetNameOwner string:org.freedesktop.Notifications ||
    fail "dunst did not start"
}

# Writes the calls between the program and whichever server runs to NOTICES, once.
start_notice_log() {
  [ -n "$NOTICE_LOG_PID" ] && return 0
  touch "$NOTICES"
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/notification_log.py" "$NOTICES" \
    >"$WORK/notice-log.out" 2>&1 &
  NOTICE_LOG_PID=$!
  wait_until 10 grep -q ready "$WORK/notice-log.out" || fail "the notification log did not start"
}

stop_dunst() {
  kill "$DUNST_PID" 2>/dev/null || true
  wait "$DUNST_PID" 2>/dev/null || true
  DUNST_PID=""
}

# How many notices dunst has on screen.
dunst_displayed() { dunstctl count displayed; }
dunst_shows() { [ "$(dunst_displayed)" -eq "$1" ]; }

# dunst_choose LINE: opens dunst's context menu and picks the line that holds LINE.
dunst_choose() {
  printf '%s' "$1" >"$WORK/pick"
  rm -f "$WORK/dunst-menu"
  dunstctl context
  wait_until 5 test -s "$WORK/dunst-menu" || fail "dunst's context menu did not open"
  grep -qF -- "$1" "$WORK/dunst-menu" || fail "dunst's menu offers no '$1': $(cat "$WORK/dunst-menu")"
}

# notice_calls SUMMARY: the Notify calls of that notice, one JSON line each.
notice_calls() { grep '"call": "Notify"' "$NOTICES" | grep -F "\"summary\": \"$1\"" || true; }
notice_count() { notice_calls "$1" | grep -c . || true; }
notice_id() { notice_calls "$1" | tail -1 | sed -n 's/.*"id": \([0-9]*\).*/\1/p'; }
closed() { grep -q "\"CloseNotification\", \"id\": $1}" "$NOTICES"; }
