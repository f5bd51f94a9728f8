#!/usr/bin/env bash
# cron, su and some ssh shells have no XDG_RUNTIME_DIR. Started that way, the command
# line still goes through the running copy (a pause set in its menu holds), and a
# second tray copy is still refused; only with no copy running does it work on the files.
source "$(dirname "$0")/lib.sh" "$@"

# bare ARGS...: the command line as cron runs it, without a runtime folder or a display;
# sets rc, out, err.
bare() {
  set +e
  (cd "$APP_DIR" && env -u XDG_RUNTIME_DIR -u DISPLAY ./plaudex "$@") >"$WORK/out" 2>"$WORK/err"
  rc=$?
  set -e
  out=$(cat "$WORK/out")
  err=$(cat "$WORK/err")
}
expect_rc() {
  [ "$rc" = "$1" ] || fail "$2: exit code $rc, expected $1 (out: $out; err: $err)"
}

start_desktop
write_ini "[plaudex]\r\nPlaudex00=Run\r\nClickHistory=1\r\n[Run]\r\nPoint=5\r\nGoal=100\r\nNowPoint=0\r\nCycle=0\r\n"
start_app

press_icon right
key f 0 # pause slot 0 for this run
wait_until 5 has_no_top_windows || fail "the menu stayed open after the pause"
before=$(md5sum "$INI")

bare --count 0
expect_rc 3 "count of a paused action from outside the session"
[ "$(md5sum "$INI")" = "$before" ] || fail "the paused count changed the INI"
[ ! -s "$LOG" ] || fail "the paused count wrote a history line: $(cat "$LOG")"
bare --status --json
expect_rc 0 "status from outside the session"
python3 -c '
import json, sys
run = json.loads(sys.argv[1])["actions"][0]
assert run["paused"] and not run["canCount"], run
' "$out" || fail "status from outside the session does not show the pause: $out"

# A second tray copy started the same way ends at once and touches nothing; the
# running one shows its count menu.
set +e
(cd "$APP_DIR" && env -u XDG_RUNTIME_DIR timeout 10 ./plaudex) >>"$WORK/second.log" 2>&1
second=$?
set -e
[ "$second" = 0 ] || fail "the second copy ended with $second ($(cat "$WORK/second.log"))"
[ "$(md5sum "$INI")" = "$before" ] || fail "the second copy changed the INI"
kill -0 "$APP_PID" || fail "the first copy ended"
wait_until 5 has_top_windows 1 || fail "the second launch showed no menu"
shot 01-second-launch-menu
key Escape
wait_until 5 has_no_top_windows || fail "the menu of the second launch did not close"

# With the program ended, the same command works on the files, and nothing is paused.
exit_app
bare --count 0
expect_rc 0 "offline count"
[ "$out" = "Run: 0 => 5 / 100" ] || fail "offline count said: $out"
expect_line "$INI" "NowPoint=5"
echo "e2e no runtime folder: ok"
