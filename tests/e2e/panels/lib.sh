#!/usr/bin/env bash
# The harness for the panels people really run (XFCE, LXQt, waybar on sway, GNOME
# Shell, Plasma), on top of the desktop harness: each scenario gets a home of its own,
# a private session bus watched by dbus-monitor, and its host's processes; all of them
# end with the scenario, also when a check fails.
#
# These hosts draw the icon themselves, so there is no window of ours to find: the
# icon is found on a screenshot by its orange, and a menu is any top-level window
# that was not there before the press.
source "$(dirname "${BASH_SOURCE[0]}")/../lib.sh" "$@"
PANELS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Every process of the scenario, whoever started it (the bus starts services; a
# panel starts its plugins), carries this mark, so that the cleanup finds them all.
export PLAUDEX_PANEL_RUN=$WORK
export HOME=$WORK/home
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
export XDG_STATE_HOME=$HOME/.local/state
export XDG_RUNTIME_DIR=$RUNTIME_DIR
export NO_AT_BRIDGE=1
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME"

# Processes carrying the mark, but never this shell or its own subshells.
marked_processes() {
  local f pid
  for f in /proc/[0-9]*/environ; do
    pid=${f#/proc/}
    pid=${pid%/environ}
    [ "$pid" = $$ ] || [ "$pid" = "$BASHPID" ] && continue
    grep -qzx "PLAUDEX_PANEL_RUN=$WORK" "$f" 2>/dev/null && echo "$pid"
  done
  return 0
}

panels_cleanup() {
  local pids
  pids=$(marked_processes)
  # shellcheck disable=SC2086
  [ -n "$pids" ] && kill -TERM $pids 2>/dev/null
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    [ -z "$(marked_processes)" ] && break
    sleep 0.3
  done
  pids=$(marked_processes)
  # shellcheck disable=SC2086
  [ -n "$pids" ] && kill -KILL $pids 2>/dev/null && sleep 0.5
  # The bus log and the hosts' own output are worth keeping.
  cp "$WORK"/*.log "$ARTIFACTS/" 2>/dev/null
  cleanup
}
trap panels_cleanup EXIT

# The private session bus and a record of every call and signal on it.
start_watched_bus() {
  start_bus
  dbus-monitor --session >"$WORK/bus-monitor.log" 2>&1 &
  wait_until 5 grep -q NameAcquired "$WORK/bus-monitor.log" || fail "dbus-monitor did not start"
}

# bus_calls MEMBER: how many times a method of that name was called on the bus.
bus_calls() { grep -c "member=$1\$" "$WORK/bus-monitor.log" || true; }

# X11: the visible top-level windows of any client, one id a line.
visible_windows() { xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null | sort; }

# new_window BEFORE: prints a visible top-level window that is not in the list BEFORE
# (whose windows are a menu's or a box's that just opened).
new_window() {
  local w
  w=$(comm -13 <(echo "$1") <(visible_windows) | head -1)
  [ -n "$w" ] && echo "$w"
}

# icon_in_image PNG X0 Y0 X1 Y1: "x y w h" of the orange icon inside that part of the
# image (the program's icon is the only orange on these desktops).
icon_in_image() {
  local w=$(($4 - $2)) h=$(($5 - $3))
  convert "$1" -crop "${w}x${h}+$2+$3" +repage txt:- 2>/dev/null | awk -F'[ ,:()]+' -v ox="$2" -v oy="$3" '
    NR > 1 && $3 > 180 && $4 < 110 && $5 < 80 && $3 - $4 > 80 {
      if (!n || $1 < x0) x0 = $1
      if (!n || $1 > x1) x1 = $1
      if (!n || $2 < y0) y0 = $2
      if (!n || $2 > y1) y1 = $2
      n++
    }
    END { if (n < 20) exit 1; print ox + x0, oy + y0, x1 - x0 + 1, y1 - y0 + 1 }'
}

# X11: the icon's rectangle inside the panel's strip "X0 Y0 X1 Y1" (PANEL_STRIP).
find_icon_x11() {
  import -window root "$WORK/find.png" 2>/dev/null || return 1
  # shellcheck disable=SC2086
  icon_in_image "$WORK/find.png" $PANEL_STRIP
}
icon_shown_x11() { find_icon_x11 >/dev/null; }
icon_gone_x11() { ! find_icon_x11 >/dev/null; }

# The icon's rectangle, waited for; "x y w h" goes to ICON_RECT.
wait_icon_x11() {
  wait_until "${1:-15}" icon_shown_x11 || fail "no icon on the panel"
  sleep 0.5
  ICON_RECT=$(find_icon_x11) || fail "the icon went away"
}

# press_icon_x11 left|right: presses on the icon's centre and waits for a new window;
# its id goes to MENU.
press_icon_x11() {
  local button=1 before x y w h
  [ "$1" = right ] && button=3
  read -r x y w h <<<"$ICON_RECT"
  xdotool mousemove $((x + w / 2)) $((y + h / 2))
  sleep 0.2
  before=$(visible_windows)
  xdotool click "$button"
  wait_until 10 new_window "$before" || fail "nothing opened on the $1 press on the icon"
  sleep 0.3
  # A tooltip of the panel may have come too: a window of ours is the menu.
  for MENU in $(comm -13 <(echo "$before") <(visible_windows)); do
    own_window "$MENU" && return 0
  done
  MENU=$(new_window "$before")
}

# The program's window for a desktop without a tray is shown (framed by a window
# manager, so not necessarily a child of the root).
no_tray_window_shown() {
  local w
  for w in $(xdotool search --onlyvisible --name '^Plaudexカウンタ$' 2>/dev/null); do
    own_window "$w" && return 0
  done
  return 1
}
no_tray_window_hidden() { ! no_tray_window_shown; }

# window_name WINDOW: the window's title, or empty.
window_name() { xdotool getwindowname "$1" 2>/dev/null || true; }

# own_window WINDOW: the window belongs to the program (its WM class is plaudex).
own_window() { xprop -id "$1" WM_CLASS 2>/dev/null | grep -q '"plaudex"'; }

# near RECT_A RECT_B DISTANCE: the rectangles are no farther apart than DISTANCE.
near() {
  local ax ay aw ah bx by bw bh dx=0 dy=0
  read -r ax ay aw ah <<<"$1"
  read -r bx by bw bh <<<"$2"
  [ $((bx - (ax + aw))) -gt $dx ] && dx=$((bx - (ax + aw)))
  [ $((ax - (bx + bw))) -gt $dx ] && dx=$((ax - (bx + bw)))
  [ $((by - (ay + ah))) -gt $dy ] && dy=$((by - (ay + ah)))
  [ $((ay - (by + bh))) -gt $dy ] && dy=$((ay - (by + bh)))
  [ $dx -le "$3" ] && [ $dy -le "$3" ]
}

# ini_value KEY: the value of an ASCII key of the INI file (the first section that has it).
ini_value() { tr -d '\r' <"$INI" | sed -n "s/^$1=//p" | head -1; }
ini_value_is() { [ "$(ini_value "$1")" = "$2" ]; }

# program_ended: waits for the program to end and checks that it ended with 0.
program_ended() {
  wait_until 10 bash -c "! kill -0 $APP_PID" || fail "the program did not end on Exit"
  wait "$APP_PID" || fail "the program ended with an error"
  APP_PID=""
}

# What the icon shows over its mark. icon_picture NAME [SHOT]: the icon's place
# (ICON_RECT and 3 px around it) as the screen shows it now, in $WORK/NAME.png and the
# artifacts; SHOT FILE takes the screenshot (default: the X server's root window).
x11_shot() { import -window root "$1" 2>/dev/null; }
icon_picture() {
  local x y w h
  read -r x y w h <<<"$ICON_RECT"
  "${2:-x11_shot}" "$WORK/screen.png" || return 1
  convert "$WORK/screen.png" -crop "$((w + 6))x$((h + 6))+$((x - 3))+$((y - 3))" +repage \
    "$WORK/$1.png" && cp "$WORK/$1.png" "$ARTIFACTS/$1.png"
}
pictures_differ() { [ "$(compare -metric AE "$WORK/$1.png" "$WORK/$2.png" null: 2>&1 || true)" != 0 ]; }
# number_gone_from NAME [SHOT]: the icon's place shows another picture than NAME now,
# with no disc (the pointer rests elsewhere, so that no hover changes the picture).
number_gone_from() {
  icon_picture icon-now "${2:-}" && pictures_differ "$1" icon-now && ! has_disc icon-now
}

# Wayland hosts: screenshots are taken by a function the scenario gives, wl_shot FILE.
# wl_find_icon: the icon's rectangle inside PANEL_STRIP on a fresh screenshot.
wl_find_icon() {
  wl_shot "$WORK/find.png" || return 1
  # shellcheck disable=SC2086
  icon_in_image "$WORK/find.png" $PANEL_STRIP
}
wl_icon_shown() { wl_find_icon >/dev/null; }
wait_icon_wl() {
  wait_until "${1:-15}" wl_icon_shown || fail "no icon on the panel"
  sleep 0.5
  ICON_RECT=$(wl_find_icon) || fail "the icon went away"
}

# new_light_rect BEFORE AFTER: "x y w h" around what turned light between two
# screenshots: a menu that opened on a dark desktop (menus are light, the desktops of
# these tests dark). The icon and the pointer on it (ICON_RECT) are left out.
new_light_rect() {
  local box x y w h mask
  read -r x y w h <<<"$ICON_RECT"
  mask="rectangle $((x - 12)),$((y - 12)) $((x + w + 24)),$((y + h + 24))"
  box=$(convert \( "$2" -colorspace gray -threshold 78% -fill black -draw "$mask" \) \
    \( "$1" -colorspace gray -threshold 78% -fill black -draw "$mask" -negate \) \
    -compose Multiply -composite -format '%@' info: 2>/dev/null) || return 1
  [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  [ "${BASH_REMATCH[1]}" -gt 40 ] && [ "${BASH_REMATCH[2]}" -gt 15 ] || return 1
  echo "${BASH_REMATCH[3]} ${BASH_REMATCH[4]} ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
}

# new_rect BEFORE AFTER TOP: "x y w h" around what changed between two screenshots
# below the row TOP (a menu that opened under a top panel).
new_rect() {
  local box
  box=$(convert \( "$1" -crop "100000x100000+0+$3" \) \( "$2" -crop "100000x100000+0+$3" \) \
    -compose difference -composite -colorspace gray -threshold 5% -format '%@' info: 2>/dev/null) ||
    return 1
  [[ $box =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  [ "${BASH_REMATCH[1]}" -gt 40 ] && [ "${BASH_REMATCH[2]}" -gt 15 ] || return 1
  echo "${BASH_REMATCH[3]} $((BASH_REMATCH[4] + $3)) ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
}

# text_rows PNG "x y w h" [dark]: the centre line (screen y) of each line of text in that
# part of a menu, light (default) or dark, one a line: the menu's items, disabled ones
# included (their grey text stands out more than the separators). The menu's edges
# are left out.
text_rows() {
  local x y w h
  local ink="-negate -threshold 30%"
  # On a dark menu the text is the light part.
  [ "${3:-}" = dark ] && ink="-threshold 45%"
  read -r x y w h <<<"$2"
  x=$((x + 4)) y=$((y + 4)) w=$((w - 8)) h=$((h - 8))
  # shellcheck disable=SC2086
  convert "$1" -crop "${w}x${h}+$x+$y" +repage -colorspace gray $ink \
    -scale "1x$h!" -depth 8 txt:- 2>/dev/null | awk -F'[ ,:()]+' -v oy="$y" -v h="$h" '
    NR > 1 { on = $3 > 4 }
    NR > 1 && on && !inside { inside = 1; top = $2 }
    NR > 1 && !on && inside { inside = 0; if ($2 - top >= 5) print oy + int((top + $2) / 2) }
    END { if (inside && h - top >= 5) print oy + int((top + h) / 2) }'
}

# row_darkness PNG "x y w h" ROW_Y: the darkest grey (0 black … 255 white) of the text
# on that row: an enabled item's text is near black, a disabled one's grey.
row_darkness() {
  local x y w h
  read -r x y w h <<<"$2"
  convert "$1" -crop "${w}x9+$x+$(($3 - 4))" +repage -colorspace gray -format '%[fx:int(minima*255)]' \
    info: 2>/dev/null
}
