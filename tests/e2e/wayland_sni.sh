#!/usr/bin/env bash
# Wayland (headless weston) with a StatusNotifierItem host that starts 3 s after the
# program: the program registers its item, which offers the host its menu to draw beside the icon: the count menu, with
# the management menu as the swap item's submenu. A count and Exit chosen through the
# host's menu reach the INI file.
source "$(dirname "$0")/lib.sh" "$@"

T="2006/08/18 09:05:03"
start_wayland
start_bus
write_ini "[plaudex]\r\nPlaudex00=Run\r\n[Run]\r\nPoint=5\r\nCycle=0\r\n"
# The panel starts after the program, as at log-on: the window stands in meanwhile.
launch_app
wait_until 10 grep -q "no system tray; showing a window instead" "$WORK/app.log" ||
  fail "no window without a host"
sleep 3
start_watcher
wait_until 15 sni_registered || fail "the item did not register with the watcher that came"
sni_property ItemIsMenu | grep >/dev/null 'boolean true' || fail "the item does not offer its menu"
sni_property Menu | grep >/dev/null 'object path "/MenuBar"' || fail "no menu path"

sni_choose "0: Run　5点" >"$WORK/menu.txt"
cat "$WORK/menu.txt"
wait_until 5 grep -q "NowPoint=5" "$INI" || fail "the count did not reach the INI file"
# The management menu, reached through the count menu's swap item.
sni_choose "右のポップアップメニューを表示(R)" "終了(X)" >>"$WORK/menu.txt"
cat "$WORK/menu.txt"
wait_until 10 bash -c "! kill -0 $APP_PID" || fail "Exit from the host's menu did not end the program"
wait "$APP_PID" || fail "the program ended with an error"
APP_PID=""
expect_line "$INI" "NowPoint=5"
expect_line "$INI" "AllClickCounter=1"
expect_line "$INI" "LastExitDateTime=$T"
echo "e2e Wayland with a StatusNotifierItem host: ok"
