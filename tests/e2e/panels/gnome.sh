#!/usr/bin/env bash
# GNOME Shell 43, headless on Wayland, with the AppIndicator extension: the shell
# draws the item's menu (the count menu, the management menu inside it) and is driven
# by presses through Mutter's remote desktop interface. A count, an option of
# the management menu and Exit chosen there reach the program.
#
# The shell wants a system bus and takes systemd for granted when /run/systemd is
# there: the scenario runs in a mount namespace of its own, where /run/systemd and
# /run/dbus are empty and a private system bus listens.
# ctest counts 77 as skipped.
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: a mount namespace of its own needs root" >&2
  exit 77
fi
if [ -z "${PLAUDEX_UNSHARED:-}" ]; then
  PLAUDEX_UNSHARED=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh" "$@"

mount -t tmpfs tmpfs /run/systemd || fail "could not hide /run/systemd"
mount -t tmpfs tmpfs /run/dbus || fail "could not hide /run/dbus"
dbus-daemon --config-file=/usr/share/dbus-1/system.conf --fork --nopidfile >"$WORK/system-bus.log" 2>&1 ||
  fail "the private system bus did not start"
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket

start_watched_bus
gsettings set org.gnome.shell enabled-extensions "['ubuntu-appindicators@ubuntu.com']"
# Notices of the shell (a privileged user, no screen lock) would cover the menus.
gsettings set org.gnome.desktop.notifications show-banners false
# The pointer starts from the top-left corner, which would open the overview.
gsettings set org.gnome.desktop.interface enable-hot-corners false
export WAYLAND_DISPLAY=plaudex-gnome QT_QPA_PLATFORM=wayland
unset DISPLAY
gnome-shell --headless --wayland --no-x11 --virtual-monitor 1280x800 \
  --wayland-display="$WAYLAND_DISPLAY" >"$WORK/shell.log" 2>&1 &
wait_until 30 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
  org.freedesktop.DBus.GetNameOwner string:org.kde.StatusNotifierWatcher ||
  fail "the shell's AppIndicator extension took no StatusNotifierWatcher"
wait_until 10 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
  org.freedesktop.DBus.GetNameOwner string:org.gnome.Mutter.RemoteDesktop ||
  fail "Mutter offers no remote desktop"
PANEL_STRIP="0 0 1280 32"
# The shell's notification service, which a session starts on its first call; started
# here, so that no other server's service file answers the program's first call.
gdbus call --session --dest org.gnome.Shell.Notifications --object-path /org/freedesktop/Notifications \
  --method org.freedesktop.Notifications.GetServerInformation >"$WORK/notifications.log" 2>&1 ||
  fail "the shell's notification service did not start: $(cat "$WORK/notifications.log")"
wait_until 10 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
  org.freedesktop.DBus.GetNameOwner string:org.freedesktop.Notifications ||
  fail "the shell's notification service took no org.freedesktop.Notifications"


# The hands: started before the icon is looked for, since the shell shows its
# screen-sharing indicator beside our icon once they are there.
mkfifo "$WORK/hands"
/usr/bin/python3 "$PANELS_DIR/remote_desktop.py" <"$WORK/hands" >"$WORK/hands.log" 2>&1 &
exec 7>"$WORK/hands"
wait_until 10 grep -q '^ready' "$WORK/hands.log" || fail "the remote desktop session did not start"
wl_shot() { hands shot "$1"; }
shot() { wl_shot "$ARTIFACTS/$1.png"; }
# hands COMMAND: one command of remote_desktop.py, waited for.
hands() {
  local n
  n=$(grep -c '^done' "$WORK/hands.log" || true)
  echo "$*" >&7
  wait_until 5 bash -c "[ \$(grep -c '^done' '$WORK/hands.log') -gt $n ]" ||
    fail "the remote desktop did not take '$*'"
  sleep 0.3
}

# open_menu_gnome: a left press on the icon; the shell's menu goes to MENU_RECT, the
# centre lines of its items to MENU_ROWS.
open_menu_gnome() {
  local x y w h
  read -r x y w h <<<"$ICON_RECT"
  hands move $((x + w / 2)) $((y + h / 2))
  wl_shot "$WORK/before.png"
  hands press left
  sleep 1
  read_menu_gnome
}
read_menu_gnome() {
  wl_shot "$WORK/menu.png"
  MENU_RECT=$(new_rect "$WORK/before.png" "$WORK/menu.png" 40) || fail "no menu is open"
  mapfile -t MENU_ROWS < <(text_rows "$WORK/menu.png" "$MENU_RECT" dark)
}
# press_row N: presses the menu's item N (from 0); a submenu opens inside the menu,
# which is read again.
press_row() {
  local x y w h
  read -r x y w h <<<"$MENU_RECT"
  [ "$1" -lt ${#MENU_ROWS[@]} ] || fail "the menu has no item $1 (${#MENU_ROWS[@]} items)"
  hands move $((x + w / 2)) "${MENU_ROWS[$1]}"
  hands press left
  sleep 1
}

T="2006/08/18 09:05:03"
write_ini "[plaudex]\r\nPlaudex00=Run\r\nNowPointHide=1\r\nIconShows=1\r\n[Run]\r\nPoint=5\r\nCycle=0\r\n"
launch_app
sleep 1
wait_icon_wl 20
# Out of the overview the shell shows once started: it would change under the menus.
overview() {
  gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell --method \
    org.freedesktop.DBus.Properties."$1" org.gnome.Shell OverviewActive ${2:+"$2"}
}
overview_shown() { overview Get | grep -q true; }
overview_left() { overview Set "<false>" && sleep 0.5 && ! overview_shown; }
wait_until 20 overview_shown || fail "the shell did not show its overview"
sleep 1
wait_until 10 overview_left || fail "the shell did not leave its overview"
sleep 2
wait_icon_wl
shot 01-icon
icon_picture icon-open-1 wl_shot || fail "no picture of the icon"
has_disc icon-open-1 || fail "the icon shows no number of what is still open today"

# A count from the shell's menu (the action, the swap item, Exit): its first item.
open_menu_gnome
shot 02-count-menu
[ ${#MENU_ROWS[@]} -eq 3 ] || fail "the count menu shows ${#MENU_ROWS[@]} items, not 3"
press_row 0
wait_until 5 grep -q "NowPoint=5" "$INI" || fail "the count chosen in the shell's menu did not reach the INI file"
wait_until 5 number_gone_from icon-open-1 wl_shot || fail "the icon's number did not go with the count"

# The management menu opens inside the count menu and stays open; in it, the options
# (after undo, pause, sort and register), and the first option.
open_menu_gnome
press_row 1
read_menu_gnome
shot 03-management-menu-open
[ ${#MENU_ROWS[@]} -ge 11 ] || fail "the management menu did not open inside the count menu"
press_row 6
read_menu_gnome
shot 04-options-open
press_row 7
wait_until 5 ini_value_is NowPointHide 0 ||
  fail "the option chosen in the shell's management menu did not reach the INI file"

# A reminder's banner: a click on it does what a second launch does on Wayland, where no
# menu of ours can open beside the icon: the small window comes up, just where a second
# launch puts it, and nothing opens in the screen's corner.
hands move 640 600
wl_shot "$WORK/no-window.png"
second_copy || fail "the second launch failed"
sleep 1.5
wl_shot "$WORK/second-launch.png"
SECOND_RECT=$(new_rect "$WORK/no-window.png" "$WORK/second-launch.png" 32) ||
  fail "a second launch brought up nothing"
read -r sx sy sw sh <<<"$SECOND_RECT"
# Its title bar's close button hides it again: the icon is still there.
hands move $((sx + sw - 18)) $((sy + 14))
hands press left
hands move 640 600
sleep 1
wl_shot "$WORK/window-closed.png"
new_rect "$WORK/no-window.png" "$WORK/window-closed.png" 32 >/dev/null &&
  fail "the window did not close"

# Walk comes from another machine with a reminder due already; the program takes it in
# at its next look (a status asked from a shell) and speaks.
gsettings set org.gnome.desktop.notifications show-banners true
sed -i 's/^Plaudex00=Run\r$/Plaudex00=Run\r\nPlaudex01=Walk\r/' "$INI"
printf '[Walk]\r\nPoint=1\r\nCycle=0\r\nRemindAt=09:00\r\n' >>"$INI"
(cd "$APP_DIR" && XDG_RUNTIME_DIR=$RUNTIME_DIR ./plaudex --status) >"$WORK/status.out" 2>&1 ||
  fail "plaudex --status failed: $(cat "$WORK/status.out")"
banner_shown() { wl_shot "$WORK/banner.png" && new_rect "$WORK/no-window.png" "$WORK/banner.png" 32; }
wait_until 10 banner_shown || fail "no banner for Walk's reminder"
BANNER_RECT=$(new_rect "$WORK/no-window.png" "$WORK/banner.png" 32)
shot 06-reminder-banner
read -r bx by bw bh <<<"$BANNER_RECT"
hands move $((bx + bw / 3)) $((by + bh / 2))
hands press left
sleep 1.5
hands move 640 600
sleep 0.5
wl_shot "$WORK/after-click.png"
shot 07-after-banner-click
grep -q 'member=ActionInvoked' "$WORK/bus-monitor.log" || fail "the click on the banner reached nobody"
CLICK_RECT=$(new_rect "$WORK/no-window.png" "$WORK/after-click.png" 32) ||
  fail "nothing came up on the click on the banner"
read -r cx cy cw ch <<<"$CLICK_RECT"
near "$CLICK_RECT" "$SECOND_RECT" 24 && [ $((cw - sw)) -le 4 ] && [ $((sw - cw)) -le 4 ] &&
  [ $((ch - sh)) -le 4 ] && [ $((sh - ch)) -le 4 ] ||
  fail "the click brought up $CLICK_RECT, a second launch $SECOND_RECT"
grep -q "NowPoint=5" "$INI" || fail "a click on the banner counted"

# Exit, the count menu's last item.
open_menu_gnome
shot 05-count-menu-again
press_row $((${#MENU_ROWS[@]} - 1))
program_ended
expect_line "$INI" "NowPoint=5"
expect_line "$INI" "NowPointHide=0"
expect_line "$INI" "LastExitDateTime=$T"
echo "e2e GNOME Shell with the AppIndicator extension: ok"
