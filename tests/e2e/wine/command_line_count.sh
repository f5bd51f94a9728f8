#!/usr/bin/env bash
# The command line on Windows, under Wine: plaudex.com (the console twin beside
# plaudex.exe) prints to the console; --count works on the files with nothing running
# and through a running plaudex.exe (a status answers beside an open menu, which stays
# the user's while a count waits for it); --status --json parses; a second plaudex.exe
# shows the count menu; --restore lists the day's backup and goes back to it, and the
# management menu restores the file as it was before.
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
# A name that is not registered comes back in the error, on stderr as UTF-8.
com --count 走る
expect_rc 2 "an unknown action"
grep -q '^plaudex: .*走る' <<<"$err" || fail "the unknown action's error: $err"

# A user's cmd window in code page 437, neither UTF-8 nor Japanese: the name and the error
# show as characters (the screenshot), and the window keeps its output code page after us.
# cmd echoes into a file in that code page (Wine's chcp shows only the input one): the
# batch's byte A2, read in the program's Japanese code page as "｢", is one byte (a "?")
# under 437 and EF BD A2 under UTF-8. The console shows Japanese in IPAGothic, as the
# form does.
wine reg add 'HKCU\Console' /v FaceName /d IPAGothic /f </dev/null >/dev/null 2>&1 ||
  fail "the console font could not be set"
printf '%s\r\n' '@echo off' 'chcp 437 >nul' $'echo \xa2>before.txt' 'plaudex --status' \
  'plaudex --count 9' $'echo \xa2>after.txt' ':shown' 'ping -n 2 127.0.0.1 >nul' \
  'if not exist shot.txt goto shown' >"$APP_DIR/console.cmd"
locales=$(program_locale_path)
(cd "$APP_DIR" && exec env ${locales:+LOCPATH="$locales"} LC_ALL="$WINE_PROGRAM_LOCALE" \
  wineconsole cmd /c console.cmd) </dev/null >"$WORK/console.log" 2>&1 &
console=$!
wait_until 30 test -s "$APP_DIR/after.txt" || fail "the console did not run plaudex"
sleep 1
shot 00-console-code-page-437
touch "$APP_DIR/shot.txt"
wait_until 20 eval '! kill -0 $console' || fail "the console did not end"
[ "$(stat -c %s "$APP_DIR/before.txt")" = 3 ] ||
  fail "the console was not in code page 437: $(od -An -tx1 "$APP_DIR/before.txt")"
cmp -s "$APP_DIR/before.txt" "$APP_DIR/after.txt" ||
  fail "plaudex changed the console's code page: $(od -An -tx1 "$APP_DIR/before.txt") became $(od -An -tx1 "$APP_DIR/after.txt")"

start_app
# An open menu stays the user's: a status answers beside it at once, a count asked
# meanwhile waits for it, and the digit the user then presses counts first.
press_icon left
com --status
expect_rc 0 "status while the count menu is open"
grep -q "^0 散歩: 5 / 100 " <<<"$out" || fail "status beside the menu printed: $out"
has_top_windows 1 || fail "a status closed the count menu"
(cd "$APP_DIR" && wine plaudex.com --count 散歩) </dev/null >"$WORK/count.out" 2>&1 &
count_pid=$!
# Long enough for the request to arrive, well inside the five seconds it may wait.
sleep 2.5
has_top_windows 1 || fail "a count request closed the count menu"
shot 01-menu-after-status
xdotool windowfocus --sync "$(top_windows | tail -1)" 2>/dev/null || true
key 0
wait "$count_pid" || fail "the count asked while the menu was open: $(cat "$WORK/count.out")"
[ "$(tr -d '\r' <"$WORK/count.out")" = "散歩: 10 => 15 / 100" ] ||
  fail "the waiting count printed: $(cat "$WORK/count.out")"
wait_until 5 has_no_top_windows || fail "the count menu stayed open"
ini_has "NowPoint=15"
[ "$(iconv -f CP932 -t UTF-8 <"$LOG" | tr -d '\r' | grep -c '「散歩」')" = 3 ] ||
  fail "the log: $(iconv -f CP932 -t UTF-8 <"$LOG")"

com --status --json
expect_rc 0 "status --json"
python3 -c '
import json, sys
status = json.loads(sys.argv[1])
(walk,) = status["actions"]
assert walk["name"] == "散歩" and walk["nowPoint"] == 15 and walk["canCount"], walk
assert status["allClickCounter"] == 3, status
' "$out" || fail "status --json: $out"

# A second plaudex.exe shows the running copy's count menu, and ends.
(cd "$APP_DIR" && timeout 20 wine plaudex.exe) </dev/null >>"$WORK/second.log" 2>&1 ||
  fail "the second plaudex.exe failed"
wait_until 10 has_top_windows 1 || fail "the second launch showed no menu"
shot 02-second-launch-menu
# The keys go to the menu once it has the X focus, which a window manager would give.
xdotool windowfocus --sync "$(top_windows | tail -1)" 2>/dev/null || true
key Escape
wait_until 5 has_no_top_windows || fail "the menu did not close"

# The day's backup: the first count above saved first and took the file as it found it,
# in %LOCALAPPDATA%\plaudex\backups. The command line lists it and, through the running
# copy, goes back to it; the management menu goes back to the file as it was.
com --restore
expect_rc 0 "--restore"
grep -q 'backups' <<<"$out" || fail "--restore printed no folder: $out"
when=$(sed -n 's/^  \([0-9/]* [0-9:]*\).*/\1/p' <<<"$out" | tail -1)
[ -n "$when" ] || fail "--restore listed no backup: $out"
com --restore "$when"
expect_rc 0 "--restore $when"
ini_has "NowPoint=0"
iconv -f CP932 -t UTF-8 <"$LOG" | grep -q "のバックアップに戻しました。" ||
  fail "the log has no line of the restore"
# From the bottom of the menu: Exit, the count menu, version, help, history, the backups.
press_icon right
key Up Up Up Up Up Up Right
shot 03-restore-menu
key Return
wait_title "Plaudexカウンタ"
shot 04-restore-question
key Return
wait_title "Plaudexカウンタ"
key Return
wait_until 5 has_no_top_windows || fail "a box of the restore stayed open"
ini_has "NowPoint=15"

exit_app
echo "e2e wine command line: ok"
