#!/usr/bin/env bash
# A full disk during a count's save, a log append and the exit: each shows the error,
# the program stays up, and once there is room again nothing is lost and the log
# holds only whole lines. Needs root for a small file system of its own.
source "$(dirname "$0")/lib.sh" "$@"

if [ "$(id -u)" -ne 0 ]; then
  echo "e2e full disk: skipped (mounting a small file system needs root)"
  exit 0
fi

# The program's folder on a tmpfs that a filler file can make full.
program_size=$(du -sk --apparent-size "$APP_DIR" | cut -f1)
mount -t tmpfs -o size=$((program_size + 2048))k plaudex-e2e "$APP_DIR"
trap 'umount -l "$APP_DIR" 2>/dev/null; cleanup' EXIT
copy_program "$APP_DIR"
fill_disk() { dd if=/dev/zero of="$APP_DIR/filler" bs=4k 2>/dev/null || true; }
free_disk() { rm -f "$APP_DIR/filler"; }

start_desktop
write_ini "[plaudex]\r\nPlaudex00=Walk\r\nClickHistory=1\r\n[Walk]\r\nPoint=2\r\nCycle=0\r\n"
# An older log of exactly one page, so the next line needs room the disk lacks.
for i in $(seq 1 64); do printf 'an older line %048d\r\n' "$i"; done >"$LOG"
cp "$LOG" "$WORK/old.log"
start_app

fill_disk
press_icon left
key 0                                  # 2 points: the save fails ...
wait_title "Plaudexカウンタ"
shot 01-save-failed
key Return
# ... and so does the log line; its error shows in a second box.
wait_title "Plaudexカウンタ"
shot 02-log-failed
key Return
wait_until 5 has_no_top_windows || fail "the error boxes did not close"
press_icon left
key 0                                  # 4 points: the save fails again, quietly this time
wait_title "Plaudexカウンタ"           # only the log's box
key Return
wait_until 5 has_no_top_windows || fail "the error box did not close"

press_icon right
key x                                  # Exit cannot save either: it says so and stays
wait_title "Plaudexカウンタ"
shot 03-exit-failed
key Return
wait_until 5 has_no_top_windows || fail "the exit's error box did not close"
kill -0 "$APP_PID" || fail "the program ended on a full disk"
icon_window >/dev/null || fail "the icon went away on a full disk"

free_disk
exit_app
expect_line "$INI" "NowPoint=4"
expect_line "$INI" "AllClickCounter=2"
expect_line "$INI" "AllPointCounter=4"
# The lines that did not fit are missing whole; none is cut or glued to another.
cmp -s "$LOG" "$WORK/old.log" || fail "the log holds part of a line that did not fit"
[ -z "$(find "$APP_DIR" -name '.plaudex.ini.*.tmp')" ] || fail "a temporary file was left"

# A signal on a full disk: the first one says why the file cannot be written and the
# program stays; a second one ends it with an error code instead of leaving an
# unkillable program behind.
start_app
press_icon left
key 0
fill_disk
set_clock "2006-08-18 10:00:00"        # so that the exit has a new time to save
kill -TERM "$APP_PID"
wait_title "Plaudexカウンタ"
shot 04-signal-failed
kill -0 "$APP_PID" || fail "the first SIGTERM on a full disk ended the program"
kill -TERM "$APP_PID"
code=0
wait "$APP_PID" || code=$?
APP_PID=""
[ "$code" -ne 0 ] || fail "the second SIGTERM on a full disk ended with 0"
grep -q "ending without saving" "$WORK/app.log" || fail "the program did not say why it ended"
free_disk
expect_line "$INI" "NowPoint=6"
echo "e2e full disk: ok"
