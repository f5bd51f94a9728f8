#!/usr/bin/env bash
# Counting from a second process: plaudex --count / --undo / --status reach the running
# copy under Xvfb + trayer, which counts as its menu would (the INI and the log change,
# the goal question shows there, a status answers at once beside an open menu, which
# stays the user's while a count waits for it, a box makes the request wait and then
# answer "busy"); a client that sends garbage changes nothing; with the
# program ended, the same commands work on the files, with no display.
source "$(dirname "$0")/lib.sh" "$@"

# cli ARGS...: the command line as a script runs it; sets rc, out, err.
cli() {
  set +e
  (cd "$APP_DIR" && XDG_RUNTIME_DIR=$RUNTIME_DIR ./plaudex "$@") >"$WORK/out" 2>"$WORK/err"
  rc=$?
  set -e
  out=$(cat "$WORK/out")
  err=$(cat "$WORK/err")
}
expect_rc() {
  [ "$rc" = "$1" ] || fail "$2: exit code $rc, expected $1 (out: $out; err: $err)"
}
ini_copy() { cp "$INI" "$WORK/ini.before"; }
ini_unchanged() { cmp -s "$INI" "$WORK/ini.before" || fail "$1: the INI changed"; }

start_desktop
write_ini "[plaudex]\r\nPlaudex00=Run\r\nPlaudex01=朝 の 散歩\r\nPlaudex02=Read\r\nClickHistory=1\r\n[Run]\r\nPoint=5\r\nGoal=10\r\nNowPoint=0\r\nCycle=0\r\nGoalMessage=Well done\r\n[朝 の 散歩]\r\nPoint=1\r\nGoal=100\r\nCycle=24\r\nCyclePattern=1\r\n[Read]\r\nPoint=1\r\nGoal=100\r\nCycle=0\r\n"
start_app

cli --count 0
expect_rc 0 "count through the running copy"
[ "$out" = "Run: 0 => 5 / 10" ] || fail "count said: $out"
expect_line "$INI" "NowPoint=5"
expect_line "$INI" "AllClickCounter=1"
expect_line "$LOG" "2006/08/18 09:05:03 00000 => 00005 「Run」"

cli --count "朝 の 散歩"
expect_rc 0 "count by a name with blanks and Japanese"
cli --count 1
expect_rc 3 "count held by its cycle"
grep -q "2006/08/19 00:00:00" <<<"$err" || fail "held: no reopening time in: $err"

cli --status --json
expect_rc 0 "status --json"
python3 -c '
import json, sys
status = json.loads(sys.argv[1])
run, walk, read = status["actions"]
assert run["slot"] == 0 and run["nowPoint"] == 5 and run["canCount"] and run["heldUntil"] is None
assert walk["name"] == "朝 の 散歩" and not walk["canCount"] and walk["canUndo"]
assert walk["heldUntil"] == "2006/08/19 00:00:00" and status["allClickCounter"] == 2
' "$out" || fail "status --json: $out"
# Through the running copy, too, a call loads no GUI library.
(cd "$APP_DIR" && XDG_RUNTIME_DIR=$RUNTIME_DIR \
  bash "$(dirname "$0")/../command_line/loads_no_gui.sh" ./plaudex --status --json) ||
  fail "status --json through the running copy loaded a GUI library"

# An open menu stays the user's: a status (a status-bar script's poll) answers beside
# it at once, a count asked meanwhile waits for it, and the digit the user then
# presses still counts, before the waiting request.
press_icon left
cli --status
expect_rc 0 "status while the count menu is open"
grep -q "^2 Read: 0 / 100 " <<<"$out" || fail "status beside the menu said: $out"
has_top_windows 1 || fail "a status closed the count menu"
(cd "$APP_DIR" && XDG_RUNTIME_DIR=$RUNTIME_DIR ./plaudex --undo 1) >"$WORK/undo.out" 2>&1 &
undo_pid=$!
sleep 1
has_top_windows 1 || fail "an undo request closed the count menu"
shot "01-menu-after-status"
key 2
wait "$undo_pid" || fail "the undo asked while the menu was open: $(cat "$WORK/undo.out")"
[ "$(cat "$WORK/undo.out")" = "朝 の 散歩: 1 => 0 / 100" ] || fail "undo said: $(cat "$WORK/undo.out")"
wait_until 5 has_no_top_windows || fail "the menu stayed open"
[ "$(tail -n 2 "$LOG" | iconv -f CP932 -t UTF-8 | tr -d '\r')" = "2006/08/18 09:05:03 00000 => 00001 「Read」
2006/08/18 09:05:03 00001 => 00000 「朝 の 散歩」" ] || fail "the digit and the undo: $(iconv -f CP932 -t UTF-8 <"$LOG")"

# The goal: the command has returned, the running copy asks its question.
cli --count Run
expect_rc 0 "count to the goal"
[ "$out" = "$(printf 'Run: 5 => 10 / 10\nWell done')" ] || fail "goal count said: $out"
wait_title "Plaudexカウンタ"
shot "02-goal-question"
ini_copy
# While the box shows, a request waits and then is told "busy"; nothing changes.
start=$SECONDS
cli --count 1
expect_rc 1 "count while the goal question shows"
[ "$err" = "plaudex: busy" ] || fail "busy said: $err"
[ $((SECONDS - start)) -ge 4 ] || fail "busy came after $((SECONDS - start)) s, not after waiting"
ini_unchanged "busy"
# A caller that gives up while the box keeps its request waiting gets nothing done, even
# when the box goes before the request's own time is up.
(cd "$APP_DIR" && XDG_RUNTIME_DIR=$RUNTIME_DIR exec ./plaudex --count 1 >/dev/null 2>&1) &
caller=$!
sleep 1
kill "$caller"
wait "$caller" || true
key Escape
wait_until 5 has_no_top_windows || fail "the goal question stayed"
sleep 1
ini_unchanged "a caller that gave up"

# Garbage, nothing, or too much on the socket: closed, nothing changes, still answers.
ini_copy
python3 - "$RUNTIME_DIR/plaudextovarelmiskin.socket" <<'EOF'
import socket, sys, time
for payload in [b"garbage\n", b"", b"plaudex/1 count 1\n0" + b"x" * 100, b"plaudex/1 count 5000\n" + b"A" * 5000]:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(sys.argv[1])
    try:
        s.sendall(payload)
        s.settimeout(4)
        answer = s.recv(100)
    except OSError:
        answer = b""
    assert answer == b"", (payload[:20], answer)
    s.close()
EOF
ini_unchanged "a garbage client"
cli --status
expect_rc 0 "status after the garbage clients"
grep -q "^0 Run: 10 / 10" <<<"$out" || fail "status said: $out"

exit_app

# No copy running and no display: the same commands work on the files.
unset DISPLAY
cli --count 0
expect_rc 0 "offline count"
[ "$out" = "$(printf 'Run: 10 => 15 / 10\nWell done')" ] || fail "offline count said: $out"
expect_line "$INI" "NowPoint=15"
expect_line "$LOG" "00010 => 00015 「Run」Well done"
cli --count nobody
expect_rc 2 "an unknown action"
cli --count 7
expect_rc 2 "a free slot"

# Two scripts counting into one INI at the same moment lose no count.
counter() { sed -n 's/^AllClickCounter=\([0-9]*\)\r$/\1/p' "$INI"; }
clicks=$(counter)
workers=()
for _ in 1 2; do
  (for _ in $(seq 15); do
    (cd "$APP_DIR" && XDG_RUNTIME_DIR=$RUNTIME_DIR ./plaudex --count 0 >/dev/null) || exit 1
  done) &
  workers+=($!)
done
for pid in "${workers[@]}"; do wait "$pid" || fail "a concurrent count failed"; done
[ "$(counter)" = $((clicks + 30)) ] || fail "concurrent counts: $(counter), expected $((clicks + 30))"
expect_line "$INI" "NowPoint=165"
echo "e2e command line count: ok"
