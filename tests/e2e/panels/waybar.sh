#!/usr/bin/env bash
# waybar 0.9 on headless sway: waybar draws the item's menu itself (the count menu,
# with the management menu as a submenu) and sends the choice over dbusmenu. A count,
# a pause and Exit chosen there with the pointer reach the program; a paused action
# shows disabled when the menu opens next; a second launch floats a small window.
# sway refuses to run as root, so the whole session runs as nobody.
# ctest counts 77 as skipped.
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: running the session as another user needs root" >&2
  exit 77
fi
source "$(dirname "$0")/lib.sh" "$@"

USER_ID=65534
RUN_AS="setpriv --reuid=$USER_ID --regid=$USER_ID --clear-groups"
chmod 755 "$WORK"
# The pointer hides once it rests (hide_cursor), so that no screenshot takes it for a
# part of a menu.
mkdir -p "$XDG_CONFIG_HOME/sway" "$XDG_CONFIG_HOME/waybar"
cat >"$XDG_CONFIG_HOME/sway/config" <<'CONFIG'
output HEADLESS-1 resolution 1280x800
xwayland disable
seat * hide_cursor 100
CONFIG
cat >"$XDG_CONFIG_HOME/waybar/config" <<'CONFIG'
{ "position": "bottom", "height": 32, "modules-right": ["tray"], "tray": { "icon-size": 22 } }
CONFIG
chown -R "$USER_ID:$USER_ID" "$APP_DIR" "$RUNTIME_DIR" "$HOME"
SCREEN_W=1280
SCREEN_H=800
PANEL_TOP=768
PANEL_STRIP="0 $PANEL_TOP $SCREEN_W $SCREEN_H"

# The pointer client, built for this run.
wayland-scanner client-header "$PANELS_DIR/virtual-pointer.xml" "$WORK/virtual-pointer-client.h"
wayland-scanner private-code "$PANELS_DIR/virtual-pointer.xml" "$WORK/virtual-pointer.c"
cc -O2 -Wall -Wextra -Werror -I"$WORK" "$PANELS_DIR/vpointer.c" "$WORK/virtual-pointer.c" \
  -lwayland-client -o "$WORK/vpointer" || fail "the pointer client did not build"

$RUN_AS env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway -c "$XDG_CONFIG_HOME/sway/config" >"$WORK/sway.log" 2>&1 &
sway_socket() { compgen -G "$RUNTIME_DIR/wayland-[0-9]" | head -1; }
wait_until 15 sway_socket || fail "sway did not start"
WAYLAND_DISPLAY=$(basename "$(sway_socket)")
SWAYSOCK=$(compgen -G "$RUNTIME_DIR/sway-ipc.*.sock" | head -1)
export WAYLAND_DISPLAY SWAYSOCK QT_QPA_PLATFORM=wayland
unset DISPLAY

# The session bus is the user's too: a bus lets only its own user in.
info=$($RUN_AS dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1)
DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$info")
BUS_PID=$(sed -n 2p <<<"$info")
export DBUS_SESSION_BUS_ADDRESS
$RUN_AS dbus-monitor --session >"$WORK/bus-monitor.log" 2>&1 &
wait_until 5 grep -q NameAcquired "$WORK/bus-monitor.log" || fail "dbus-monitor did not start"
$RUN_AS waybar >"$WORK/waybar.log" 2>&1 &

wl_shot() { grim "$1" 2>/dev/null; }
mkfifo "$WORK/pointer"
"$WORK/vpointer" $SCREEN_W $SCREEN_H <"$WORK/pointer" >"$WORK/pointer.log" 2>&1 &
exec 7>"$WORK/pointer"
# pointer X Y [BUTTON]: moves there and presses, once the compositor has it.
pointer() {
  local n
  n=$(grep -c '^done' "$WORK/pointer.log" || true)
  echo "$*" >&7
  wait_until 5 bash -c "[ \$(grep -c '^done' '$WORK/pointer.log') -gt $n ]" ||
    fail "the pointer client did not move"
}
wl_shot_named() { wl_shot "$ARTIFACTS/$1.png"; }
shot() { wl_shot_named "$1"; }

menu_opened() { wl_shot "$WORK/menu.png" && new_light_rect "$WORK/before.png" "$WORK/menu.png"; }

# open_menu_wl: a left press on the icon; the menu waybar draws goes to MENU_RECT and
# its items' rows to MENU_ROWS, its screenshot to $WORK/menu.png.
open_menu_wl() {
  local x y w h
  read -r x y w h <<<"$ICON_RECT"
  pointer $((x + w / 2)) $((y + h / 2))
  sleep 0.5
  wl_shot "$WORK/before.png"
  pointer $((x + w / 2)) $((y + h / 2)) left
  wait_until 5 menu_opened || fail "no menu opened on the press on the icon"
  sleep 0.5
  wl_shot "$WORK/menu.png"
  MENU_RECT=$(new_light_rect "$WORK/before.png" "$WORK/menu.png") || fail "the menu went away"
  mapfile -t MENU_ROWS < <(text_rows "$WORK/menu.png" "$MENU_RECT")
}

# open_submenu_wl ROW: presses that row of the open menu; the submenu that opens beside
# it goes to SUB_RECT and SUB_ROWS, its screenshot to $WORK/sub.png.
open_submenu_wl() {
  local mx my mw mh
  read -r mx my mw mh <<<"$MENU_RECT"
  pointer $((mx + mw / 2)) "$1" left
  sleep 0.8
  wl_shot "$WORK/sub.png"
  local x y w h
  read -r x y w h <<<"$(new_light_rect "$WORK/menu.png" "$WORK/sub.png")" || fail "no submenu opened"
  # The row pressed turns to light text on a dark bar: keep the side of the menu where
  # the submenu opened.
  if [ "$x" -lt "$mx" ]; then
    w=$((mx - x))
  else
    w=$((x + w - mx - mw))
    x=$((mx + mw))
  fi
  SUB_RECT="$x $y $w $h"
  mapfile -t SUB_ROWS < <(text_rows "$WORK/sub.png" "$SUB_RECT")
  cp "$WORK/sub.png" "$WORK/menu.png"
  MENU_RECT=$SUB_RECT
}

T="2006/08/18 09:05:03"
write_ini "[plaudex]\r\nPlaudex00=Run\r\nIconShows=1\r\n[Run]\r\nPoint=5\r\nCycle=0\r\n"
chown "$USER_ID:$USER_ID" "$INI"
wait_until 15 $RUN_AS dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
  org.freedesktop.DBus.GetNameOwner string:org.kde.StatusNotifierWatcher ||
  fail "waybar took no StatusNotifierWatcher"
launch_app
wait_icon_wl
shot 01-icon
icon_picture icon-open-1 wl_shot || fail "no picture of the icon"
has_disc icon-open-1 || fail "the icon shows no number of what is still open today"

# The count menu, drawn by waybar: the action, the swap item, Exit.
open_menu_wl
shot 02-count-menu
[ ${#MENU_ROWS[@]} -eq 3 ] || fail "the count menu shows ${#MENU_ROWS[@]} items, not 3 (${MENU_ROWS[*]})"
enabled_grey=$(row_darkness "$WORK/menu.png" "$MENU_RECT" "${MENU_ROWS[0]}")
read -r mx my mw mh <<<"$MENU_RECT"
pointer $((mx + mw / 2)) "${MENU_ROWS[0]}" left
wait_until 5 grep -q "NowPoint=5" "$INI" || fail "the count chosen in waybar's menu did not reach the INI file"
wait_until 5 number_gone_from icon-open-1 wl_shot || fail "the icon's number did not go with the count"

# Pause the action: swap item, then 一時無効(F), then the action.
open_menu_wl
open_submenu_wl "${MENU_ROWS[1]}"
shot 03-management-submenu
# Undo, pause, sort, register, options, help, version, Exit at least.
[ ${#SUB_ROWS[@]} -ge 8 ] || fail "the management menu shows only ${#SUB_ROWS[@]} items"
open_submenu_wl "${SUB_ROWS[1]}"
shot 04-pause-submenu
[ ${#SUB_ROWS[@]} -eq 1 ] || fail "the pause menu shows ${#SUB_ROWS[@]} items, not 1"
read -r mx my mw mh <<<"$MENU_RECT"
pointer $((mx + mw / 2)) "${SUB_ROWS[0]}" left
sleep 1

# At the next open the paused action is greyed, and choosing it counts nothing.
open_menu_wl
shot 05-count-menu-paused
paused_grey=$(row_darkness "$WORK/menu.png" "$MENU_RECT" "${MENU_ROWS[0]}")
[ "$paused_grey" -gt $((enabled_grey + 40)) ] ||
  fail "the paused action does not show disabled (darkest grey $paused_grey, enabled $enabled_grey)"
read -r mx my mw mh <<<"$MENU_RECT"
pointer $((mx + mw / 2)) "${MENU_ROWS[0]}" left
sleep 1
pointer 100 100 left
sleep 0.5
expect_line "$INI" "NowPoint=5"

# A second launch floats the program's small window instead of a bare menu.
second_copy || fail "the second copy did not end with 0"
floating_window() {
  swaymsg -t get_tree | python3 -c '
import json, sys
def walk(n, floating):
    if n.get("app_id") == "plaudex" and n.get("visible"):
        yield n, floating
    for c in n.get("nodes", []):
        yield from walk(c, floating)
    for c in n.get("floating_nodes", []):
        yield from walk(c, True)
found = list(walk(json.load(sys.stdin), False))
for n, floating in found:
    r = n["rect"]
    print(floating, r["width"], r["height"])
sys.exit(0 if found else 1)'
}
wait_until 5 floating_window || fail "the second launch showed no window"
sleep 0.5
shot 06-second-launch
read -r floating fw fh <<<"$(floating_window | head -1)"
[ "$floating" = True ] || fail "the second launch's window is tiled, not floating"
[ "$fw" -lt $((SCREEN_W / 2)) ] && [ "$fh" -lt $((SCREEN_H / 2)) ] ||
  fail "the second launch's window is not small (${fw}x$fh)"

# Exit, the count menu's last item.
open_menu_wl
read -r mx my mw mh <<<"$MENU_RECT"
pointer $((mx + mw / 2)) "${MENU_ROWS[2]}" left
program_ended
expect_line "$INI" "NowPoint=5"
expect_line "$INI" "AllClickCounter=1"
expect_line "$INI" "LastExitDateTime=$T"
echo "e2e waybar on sway: ok"
