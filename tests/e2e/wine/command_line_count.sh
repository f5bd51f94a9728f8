#!/usr/bin/env bash
# The command line on Windows, under Wine: plaudex.com (the console twin beside
# plaudex.exe) prints to the console; --count works on the files with nothing running
# and through a running plaudex.exe (an open menu is closed first, as only the running
# copy can); --status --json parses; a second plaudex.exe shows the count menu.
#   command_line_count.sh PLAUDEX_EXE ARTIFACTS
source "$(dirname "$0")/lib.sh" "$@"

# com ARGS...: plaudex.com as a console runs it; sets rc, out, err.
com() {
  set +e
  (cd "$APP_DIR" && wine plaudex.com "$@") </dev/null >"$WORK/out" 2>"$WORK/err"
  rc=$?
  set -e
  out=$(tr -d '\r' <"$WORK/out")
  err=$(tr -d '\r' <"$WORK/err")
}
expect_rc() {
  [ "$rc" = "$1" ] || fail "$2: exit code $rc, expected $1 (out: $out; err: $err)"
}
ini_has() {
  iconv -f CP932 -t UTF-8 <"$INI" | tr -d '\r' | grep -qxF "$1" || fail "the INI has no line $1"
}

start_desktop
install_app "$WORK/カウンタ"
cp "$(dirname "$PLAUDEX_EXE")/plaudex.com" "$APP_DIR/plaudex.com"
printf '%b' "[plaudex]\r\nPlaudex00=散歩\r\nClickHistory=1\r\n[散歩]\r\nPoint=5\r\nGoal=100\r\nCycle=0\r\n" |
  iconv -f UTF-8 -t CP932 >"$INI"

com --version
expect_rc 0 "--version"
[ "$out" = "plaudex 1.1a" ] || fail "--version printed: $out"

# Nothing running: the files themselves.
com --count 0
expect_rc 0 "offline count"
[ "$out" = "散歩: 0 => 5 / 100" ] || fail "offline count printed: $out"
# A copy in another log-on session is not reached: the command line says it works on
# the files.
grep -q "working on the files directly" <<<"$err" || fail "offline count did not say so: $err"
ini_has "NowPoint=5"
com --count nobody
expect_rc 2 "an unknown action"

start_app
# The running copy closes its open menu first, then counts.
press_icon left
com --count 散歩
expect_rc 0 "count through plaudex.exe"
[ "$out" = "散歩: 5 => 10 / 100" ] || fail "count through plaudex.exe printed: $out"
wait_until 5 has_no_top_windows || fail "the count menu stayed open"
ini_has "NowPoint=10"
[ "$(iconv -f CP932 -t UTF-8 <"$LOG" | tr -d '\r' | grep -c '「散歩」')" = 2 ] ||
  fail "the log: $(iconv -f CP932 -t UTF-8 <"$LOG")"

com --status --json
expect_rc 0 "status --json"
python3 -c '
import json, sys
status = json.loads(sys.argv[1])
(walk,) = status["actions"]
assert walk["name"] == "散歩" and walk["nowPoint"] == 10 and walk["canCount"], walk
assert status["allClickCounter"] == 2, status
' "$out" || fail "status --json: $out"

# A second plaudex.exe shows the running copy's count menu, and ends.
(cd "$APP_DIR" && timeout 20 wine plaudex.exe) </dev/null >>"$WORK/second.log" 2>&1 ||
  fail "the second plaudex.exe failed"
wait_until 10 has_top_windows 1 || fail "the second launch showed no menu"
shot 01-second-launch-menu
# The keys go to the menu once it has the X focus, which a window manager would give.
xdotool windowfocus --sync "$(top_windows | tail -1)" 2>/dev/null || true
key Escape
wait_until 5 has_no_top_windows || fail "the menu did not close"

exit_app
echo "e2e wine command line: ok"
