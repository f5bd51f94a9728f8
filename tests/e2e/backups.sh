#!/usr/bin/env bash
# The day's backups of the real program, and a restore from the management menu and from
# the command line through the running copy, on a real desktop.
source "$(dirname "$0")/lib.sh" "$@"

backups_of() { ls "$XDG_STATE_HOME"/plaudex/backups/plaudex-*/ 2>/dev/null | grep '\.ini$' || true; }
backup_file() { echo "$XDG_STATE_HOME"/plaudex/backups/plaudex-*/"$1"; }
key_of() { sed -n "s/^$1=\(.*\)\r\$/\1/p" "$INI" | head -1; }

start_desktop
write_ini "[plaudex]\r\nPlaudex00=Run\r\nClickHistory=1\r\n[Run]\r\nPoint=5\r\nGoal=100\r\nCycle=0\r\n"

# The 18th: the start is the day's first save, and backs the file up as it found it.
start_app
press_icon left
key 0
press_icon left
key 0
exit_app
[ "$(backups_of)" = "2006-08-18_090503.ini" ] || fail "the 18th's backups: $(backups_of)"
grep -q "NowPoint" "$(backup_file 2006-08-18_090503.ini)" && fail "the 18th's backup holds a count"

# The 19th: the day's backup holds the 18th's two counts; one more count follows.
set_clock "2006-08-19 08:00:00"
start_app
press_icon left
key 0
[ "$(key_of NowPoint)" = 15 ] || fail "NowPoint=$(key_of NowPoint) before the bad edit"
grep -q $'NowPoint=10\r' "$(backup_file 2006-08-19_080000.ini)" || fail "the 19th's backup"
cmp -s "$(backup_file 2006-08-19_080000.log)" <(head -2 "$LOG") || fail "the 19th's log copy"

# A hand edit empties the action's section; the next menu shows it.
write_ini "[plaudex]\r\nPlaudex00=Run\r\nClickHistory=1\r\n[Run]\r\n"
set_clock "2006-08-19 12:00:00"

# The management menu's restore submenu, from the bottom: Exit, the count menu, version,
# help, history, then the backups.
press_icon right
key Up Up Up Up Up Up Right
shot 01-restore-menu
key Return
wait_title "Plaudexカウンタ"
shot 02-restore-question
key Return
wait_title "Plaudexカウンタ"
shot 03-restored
key Return
wait_until 5 has_no_top_windows || fail "a box stayed open"
[ "$(key_of NowPoint)" = 10 ] || fail "after the restore NowPoint=$(key_of NowPoint)"
[ "$(key_of Point)" = 5 ] || fail "after the restore Point=$(key_of Point)"
expect_line "$LOG" "2006/08/19 12:00:00 00000 => 00000 「2006-08-19 08:00:00」のバックアップに戻しました。"
[ -f "$(backup_file 2006-08-19_120000_before-restore.ini)" ] || fail "no backup before the restore: $(backups_of)"
cmp -s "$(backup_file 2006-08-19_120000_before-restore.ini)" <(printf '%b' \
  "[plaudex]\r\nPlaudex00=Run\r\nClickHistory=1\r\n[Run]\r\n") ||
  fail "the backup before the restore is not the file as it was"

# The command line lists them and restores through the running copy, whose clock it is.
(cd "$APP_DIR" && XDG_RUNTIME_DIR=$RUNTIME_DIR ./plaudex --restore) >"$WORK/list" 2>&1 ||
  fail "plaudex --restore failed: $(cat "$WORK/list")"
grep -q "2006/08/19 12:00:00  (復元の前)" "$WORK/list" || fail "the list: $(cat "$WORK/list")"
grep -q "2006/08/18 09:05:03" "$WORK/list" || fail "the list: $(cat "$WORK/list")"
set_clock "2006-08-19 13:00:00"
set +e
(cd "$APP_DIR" && XDG_RUNTIME_DIR=$RUNTIME_DIR ./plaudex --restore 2006-08-18) >"$WORK/out" 2>&1
rc=$?
(cd "$APP_DIR" && XDG_RUNTIME_DIR=$RUNTIME_DIR ./plaudex --restore 2006-08-17) >"$WORK/none" 2>&1
none=$?
set -e
[ "$rc" = 0 ] || fail "plaudex --restore 2006-08-18 answered $rc: $(cat "$WORK/out")"
[ "$none" = 2 ] || fail "a date with no backup answered $none: $(cat "$WORK/none")"
[ -z "$(key_of NowPoint)" ] || [ "$(key_of NowPoint)" = 0 ] ||
  fail "after the restore of the 18th NowPoint=$(key_of NowPoint)"
grep -q "2006-08-19_130000_before-restore.ini" <<<"$(backups_of)" || fail "$(backups_of)"
press_icon left
key 0
[ "$(key_of NowPoint)" = 5 ] || fail "the count after the restores: NowPoint=$(key_of NowPoint)"
exit_app
echo "e2e backups: ok"
