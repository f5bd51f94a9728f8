#!/usr/bin/env bash
# The item's own menu as a tray host on Wayland uses it, spoken to directly over a
# private session bus: the revision holds still while nothing changes, unknown ids
# and methods get the protocol's errors, a host's "clicked" sent twice for an action
# counted once a day counts it once, EventGroup counts like Event, and an id no layout
# held does nothing.
source "$(dirname "$0")/lib.sh" "$@"

client() {
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/dbusmenu_client.py" "$REGISTRATIONS" "$@"
}

start_wayland
start_bus
start_watcher
write_ini "[plaudex]\r\nPlaudex00=Run\r\nPlaudex01=Walk\r\n[Run]\r\nPoint=5\r\nCycle=24\r\n[Walk]\r\nPoint=2\r\nCycle=0\r\n"
launch_app
wait_until 15 sni_registered || fail "the item did not register"

client protocol || fail "the menu's protocol"

# A host that sends the event twice, as for a double click, counts a daily action once.
client event-twice "0: Run　5点" >"$WORK/twice.txt" || fail "the double event"
cat "$WORK/twice.txt"
grep -q "enabled now False" "$WORK/twice.txt" || fail "the counted daily action is still enabled"
sleep 0.5
expect_line "$INI" "NowPoint=5"
expect_line "$INI" "AllClickCounter=1"

client event-group "1: Walk　2点" || fail "EventGroup"
wait_until 5 grep -q "AllClickCounter=2" "$INI" || fail "EventGroup's count did not reach the INI"

client bogus-event || fail "an event for an id never sent"
sleep 0.5
expect_line "$INI" "AllClickCounter=2"

sni_choose "右のポップアップメニューを表示(R)" "終了(X)"
wait_until 10 bash -c "! kill -0 $APP_PID" || fail "Exit from the host's menu did not end the program"
wait "$APP_PID" || fail "the program ended with an error"
APP_PID=""
echo "e2e the host's menu protocol: ok"
