#!/usr/bin/env bash
# The end-to-end harness for plaudex.exe under Wine: a private X server with a real
# XEmbed tray, one Wine prefix made once for the run, the program in a folder of its
# own (the files beside it), xdotool for the user's hands, ImageMagick for the
# screenshots we keep.
#
# Wine's explorer.exe owns the docked icon's X window; the program's menus, boxes
# and form are plaudex.exe windows. A popup menu takes keys once it has the X focus,
# which a window manager would give it; here the harness does.
set -euo pipefail

PLAUDEX_EXE=$(readlink -f "$1")
ARTIFACTS=$2
mkdir -p "$ARTIFACTS"
rm -f "$ARTIFACTS"/*.png

WORK=$(mktemp -d /tmp/plaudex-wine-XXXXXX)
# One prefix for a whole test run when the caller made one; else one of our own.
OWN_PREFIX=0
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX=$WORK/prefix
  OWN_PREFIX=1
fi
export WINEDEBUG=-all
# The program speaks Japanese here, as these scenarios expect. Windows decides by the
# user's UI language, which Wine takes from the locale: only the program runs with it,
# so the tools of this harness keep theirs. A scenario in English sets
# WINE_PROGRAM_LOCALE=en_US.UTF-8 before sourcing this file.
export LANGUAGE=ja
WINE_PROGRAM_LOCALE=${WINE_PROGRAM_LOCALE:-ja_JP.UTF-8}
export WINEDLLOVERRIDES="mscoree,mshtml="
XVFB_PID=""
TRAYER_PID=""
APP_PID=""

cleanup() {
  [ -n "$APP_PID" ] && kill -KILL "$APP_PID" 2>/dev/null || true
  [ "$OWN_PREFIX" = 1 ] && { wineserver -k >/dev/null 2>&1 || true; }
  [ -n "$TRAYER_PID" ] && kill "$TRAYER_PID" 2>/dev/null || true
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
  echo "FAIL: $*" >&2
  shot "failure" || true
  # The program's own output says what it saw.
  cp "$WORK"/*.log "$ARTIFACTS/" 2>/dev/null || true
  exit 1
}

wait_until() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

start_desktop() {
  local n=120
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  export DISPLAY=:$n
  Xvfb "$DISPLAY" -noreset -screen 0 "${SCREEN_SIZE:-1024x768x24}" -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  wait_until 10 xdpyinfo || fail "Xvfb did not start"
  trayer --edge bottom --align right --widthtype request --height 32 --SetDockType true \
    --expand false >"$WORK/trayer.log" 2>&1 &
  TRAYER_PID=$!
  wait_until 10 xdotool search --name '^panel$' || fail "the tray did not start"
  prepare_prefix
}

# The prefix: made once (its background services' output kept away from callers'
# pipes), with the UI font and the form's font mapped to the IPA fonts so that
# Japanese renders.
prepare_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i </dev/null >/dev/null 2>&1 || fail "the Wine prefix could not be made"
  fi
  # Wine's desktop keeps to the display its wineserver first saw: a server left running
  # by earlier steps (perhaps with no display at all) is ended, and this test's starts
  # on this test's display.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -p </dev/null >/dev/null 2>&1 || true
  printf '\xff\xfe' >"$WORK/fonts.reg"
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n"Tahoma"="IPAGothic"\r\n"ＭＳ Ｐゴシック"="IPAPGothic"\r\n' |
    iconv -f UTF-8 -t UTF-16LE >>"$WORK/fonts.reg"
  wine regedit "$WORK/fonts.reg" </dev/null >/dev/null 2>&1 || fail "the fonts could not be mapped"
}

# install_app DIR: the program and its help text in DIR (the files go beside it).
install_app() {
  APP_DIR=$1
  mkdir -p "$APP_DIR"
  cp "$PLAUDEX_EXE" "$APP_DIR/plaudex.exe"
  INI=$APP_DIR/plaudex.ini
  LOG=$APP_DIR/plaudex.log
}

# Wine needs the locale compiled (without it, its tray icon never docks); a machine
# that lacks it gets one of the run's own, from glibc's sources.
program_locale_path() {
  if ! locale -a 2>/dev/null | grep -qix "$(sed 's/UTF-8/utf8/I' <<<"$WINE_PROGRAM_LOCALE")"; then
    mkdir -p "$WORK/locale"
    # localedef reports warnings with exit status 1; the compiled locale is what counts.
    [ -d "$WORK/locale/$WINE_PROGRAM_LOCALE" ] ||
      localedef -i "${WINE_PROGRAM_LOCALE%%.*}" -f UTF-8 "$WORK/locale/$WINE_PROGRAM_LOCALE" >&2 ||
      [ -d "$WORK/locale/$WINE_PROGRAM_LOCALE" ] ||
      echo "the locale $WINE_PROGRAM_LOCALE could not be made" >&2
    echo "$WORK/locale"
  fi
}

start_app() {
  local locales
  locales=$(program_locale_path)
  (cd "$APP_DIR" && exec env ${locales:+LOCPATH="$locales"} LC_ALL="$WINE_PROGRAM_LOCALE" wine plaudex.exe) </dev/null >>"$WORK/app.log" 2>&1 &
  APP_PID=$!
  wait_until 30 icon_window || fail "no tray icon appeared"
}

# The docked icon: Wine's explorer.exe window that the tray has embedded.
icon_window() {
  local w
  for w in $(xdotool search --onlyvisible --classname '^explorer.exe$' 2>/dev/null); do
    if xprop -id "$w" _XEMBED_INFO 2>/dev/null | grep -q '='; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

# The program's visible windows: menus, boxes, the form.
top_windows() { xdotool search --onlyvisible --classname '^plaudex.exe$' 2>/dev/null || true; }
count_top_windows() { top_windows | wc -l; }
has_top_windows() { [ "$(count_top_windows)" -ge "$1" ]; }
has_no_top_windows() { [ "$(count_top_windows)" -eq 0 ]; }

window_title() { xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'; }
window_with_title() {
  local w
  for w in $(top_windows); do
    [ "$(window_title "$w")" = "$1" ] && echo "$w" && return 0
  done
  return 1
}
# wait_title TITLE: waits for the window and gives it the focus.
wait_title() {
  wait_until 15 window_with_title "$1" || fail "no window titled '$1'"
  xdotool windowfocus --sync "$(window_with_title "$1")" 2>/dev/null || true
  sleep 0.3
}

# press_icon left|right: presses that button on the icon, waits for the menu and
# gives it the focus. The pointer comes from one pixel away each time: Wine takes a
# second press on the same spot within the double-click time for a double click.
press_icon() {
  local button=1
  [ "$1" = right ] && button=3
  local before
  before=$(count_top_windows)
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$(icon_window)")"
  xdotool mousemove $((X + WIDTH / 2 - 1)) $((Y + HEIGHT / 2 - 1))
  sleep 0.2
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click "$button"
  wait_until 10 has_top_windows $((before + 1)) || fail "no menu opened on the $1 press"
  sleep 0.3
  local menu
  menu=$(top_windows | tail -1)
  xdotool windowfocus --sync "$menu" 2>/dev/null || true
  sleep 0.2
}

key() {
  xdotool key --delay 100 "$@"
  sleep 0.5
}

type_text() {
  xdotool type --delay 80 "$1"
  sleep 0.3
}

shot() {
  import -window root "$ARTIFACTS/$1.png"
}

exit_app() {
  press_icon right
  key x
  wait_until 20 bash -c "! kill -0 $APP_PID" || fail "the program did not end on Exit"
  wait "$APP_PID" || fail "the program ended with an error"
  APP_PID=""
}
