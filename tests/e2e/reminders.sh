#!/usr/bin/env bash
# Reminders on a real notification server (our stand-in; no dunst here): with the clock
# a few seconds before 21:00, the notice of the action still open today appears at its
# time, with the desktop-entry hint and a Count button; none for the action counted this
# morning. The button counts (INI and log), and `plaudex --count` from a shell withdraws
# the notice still open. Exit takes the last open notice away.
source "$(dirname "$0")/lib.sh" "$@"
# scripts/screenshots.sh runs it in English for the README's picture.
export LANGUAGE=${REMINDERS_LANGUAGE:-$LANGUAGE}

CALLS=$WORK/notices.jsonl
touch "$CALLS"
start_desktop
start_bus
/usr/bin/python3 "$(dirname "$0")/notification_server.py" "$CALLS" >"$WORK/server.log" 2>&1 &
WATCHER_PID=$!
wait_until 10 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
  org.freedesktop.DBus.GetNameOwner string:org.freedesktop.Notifications ||
  fail "the notification server did not start"

write_ini "[plaudex]\r\nPlaudex00=Walk\r\nPlaudex01=Read\r\nPlaudex02=Stretch\r\nPlaudex03=Tidy\r\nClickHistory=1\r\n\
[Walk]\r\nPoint=2\r\nGoal=100\r\nNowPoint=5\r\nCycle=24\r\nCyclePattern=1\r\n\
LastPointUpDateTime=2006/08/17 20:00:00\r\nRemindAt=21:00\r\n\
[Read]\r\nPoint=1\r\nNowPoint=3\r\nCycle=24\r\nCyclePattern=1\r\n\
LastPointUpDateTime=2006/08/18 08:00:00\r\nRemindAt=21:00\r\n\
[Stretch]\r\nPoint=1\r\nNowPoint=0\r\nCycle=24\r\nCyclePattern=1\r\nRemindAt=21:00\r\n\
[Tidy]\r\nPoint=1\r\nNowPoint=0\r\nCycle=24\r\nCyclePattern=1\r\nRemindAt=21:00\r\n"
# A running clock (an offset, not a frozen time), six seconds before 21:00.
set_clock "$(($(date -u -d '2006-08-18 20:59:54' +%s) - $(date -u +%s)))"
start_app
sleep 2
grep -q '"Notify"' "$CALLS" && fail "a notice came before its time"

wait_until 15 grep -q '"summary": "Walk"' "$CALLS" || fail "no notice for Walk at 21:00"
wait_until 5 grep -q '"summary": "Stretch"' "$CALLS" || fail "no notice for Stretch at 21:00"
wait_until 5 grep -q '"summary": "Tidy"' "$CALLS" || fail "no notice for Tidy at 21:00"
sleep 1
shot 01-notices
# The two notices at the screen's top right, as the stand-in draws them.
import -window root -crop 340x350+674+10 +repage "$ARTIFACTS/notices.png"
grep -q '"summary": "Read"' "$CALLS" && fail "Read, counted this morning, was reminded"
walk=$(grep '"summary": "Walk"' "$CALLS" | head -1)
grep -q '"desktop-entry": "io.github.plaudex.Plaudex"' <<<"$walk" || fail "no desktop-entry hint: $walk"
grep -q '"count"' <<<"$walk" || fail "no Count button: $walk"
grep -q '5/100' <<<"$walk" || fail "the body does not say the points: $walk"
[ "$(grep -c '"summary": "Walk"' "$CALLS")" -eq 1 ] || fail "Walk was reminded more than once"

# The Count button counts as the count item does.
walk_id=$(sed -n 's/.*"id": \([0-9]*\).*"summary": "Walk".*/\1/p' "$CALLS" | head -1)
dbus-send --session --print-reply --dest=org.freedesktop.Notifications \
  /org/freedesktop/Notifications io.github.plaudex.Test.Invoke "uint32:$walk_id" string:count \
  >/dev/null || fail "could not press Count"
wait_until 5 grep -q "NowPoint=7" "$INI" || fail "Count did not count"
grep -q "LastPointUpDateTime=2006/08/18 21:00" "$INI" || fail "no stamp of the count at 21:00"
wait_until 5 grep -q "Walk" "$LOG" || fail "no history line for the count"

# A count from a shell withdraws the notice still open.
stretch_id=$(sed -n 's/.*"id": \([0-9]*\).*"summary": "Stretch".*/\1/p' "$CALLS" | head -1)
(cd "$APP_DIR" && XDG_RUNTIME_DIR=$RUNTIME_DIR ./plaudex --count Stretch) >"$WORK/count.out" 2>&1 ||
  fail "plaudex --count Stretch failed: $(cat "$WORK/count.out")"
wait_until 5 grep -q "\"CloseNotification\", \"id\": $stretch_id" "$CALLS" ||
  fail "the notice of Stretch stayed after --count"
shot 02-after-counts

# Exit takes the notice still open with it: its button would count into nothing.
tidy_id=$(sed -n 's/.*"id": \([0-9]*\).*"summary": "Tidy".*/\1/p' "$CALLS" | head -1)
exit_app
grep -q "\"CloseNotification\", \"id\": $tidy_id" "$CALLS" || fail "Tidy's notice stayed after Exit"
[ "$(grep -c '"Notify"' "$CALLS")" -eq 3 ] || fail "notices other than the three: $(cat "$CALLS")"
