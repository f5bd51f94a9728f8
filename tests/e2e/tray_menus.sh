#!/usr/bin/env bash
# Both menus with live captions, the swap items, the options and their persistence,
# Exit, a second copy, SIGTERM and a save that fails, on a real desktop.
source "$(dirname "$0")/lib.sh" "$@"

T="2006/08/18 09:05:03"
start_desktop
write_ini "[plaudex]\r\nPlaudex00=Run\r\nPlaudex03=散歩\r\n[Run]\r\nPoint=5\r\nCycle=0\r\n[散歩]\r\nPoint=2\r\nCycle=0\r\n"
start_app

press_icon left
shot 01-count-menu
key 0                        # count Run
press_icon right
shot 02-management-menu
key Escape
wait_until 5 has_no_top_windows || fail "the menu did not close"

# The swap items open the other menu where the first one opened.
press_icon left
key r
wait_until 5 has_top_windows 1 || fail "the management menu did not open from the count menu"
shot 03-swapped-to-management
key l
shot 04-swapped-back-to-count
key 3                        # count 散歩
wait_until 5 has_no_top_windows || fail "a menu stayed open"

# Options: hide the points on the form, start the history, a bar on the icon.
press_icon right
key o p
press_icon right
key o l
# The icon shows the way to the next reward: a bar on the mark, in the tray's own
# window.
import -window "$(icon_window)" "$WORK/icon-bare.png"
has_disc icon-bare && fail "the bare icon carries a bar"
press_icon right
key o i p
wait_until 5 has_no_top_windows || fail "the menu stayed open after the icon's choice"
sleep 0.5
import -window "$(icon_window)" "$WORK/icon-progress.png"
cp "$WORK/icon-progress.png" "$ARTIFACTS/"
has_disc icon-progress || fail "the tray's icon shows no bar"
press_icon right
key o
shot 05-options-checked
key Escape Escape
wait_until 5 has_no_top_windows || fail "the options menu did not close"
press_icon left
key 0                        # count Run, now logged
exit_app

# Each action added only the keys it changed, after the hand-written ones.
expect_bytes "$INI" "[plaudex]\r\nPlaudex00=Run\r\nPlaudex03=散歩\r\n\
InstallDateTime=$T\r\nLastExeDateTime=$T\r\nExeCounter=1\r\n\
AllClickCounter=3\r\nAllPointCounter=12\r\nNowPointHide=0\r\nClickHistory=1\r\n\
IconShows=2\r\nLastExitDateTime=$T\r\n\
[Run]\r\nPoint=5\r\nCycle=0\r\nNowPoint=10\r\nLastPointUpDateTime=$T\r\n\
[散歩]\r\nPoint=2\r\nCycle=0\r\nNowPoint=2\r\nLastPointUpDateTime=$T\r\n"
expect_bytes "$LOG" "$T 00005 => 00010 「Run」\r\n"

# The options come back after a restart.
set_clock "2006-08-19 07:00:00"
start_app
press_icon right
key o
shot 06-options-after-restart
# The day starts at 04:00 from now on: kept in the file, checked in the menu.
key d
shot 06-day-start-menu
key 4
wait_until 5 has_no_top_windows || fail "the day start's menu did not close"
expect_line "$INI" "DayStartHour=4"
press_icon right
key o d
shot 06-day-start-checked
key Escape Escape Escape

# A second copy ends at once with 0 and touches nothing; the running one opens its
# count menu beside the icon.
before=$(md5sum "$INI")
second_copy || fail "the second copy did not end with 0"
[ "$(md5sum "$INI")" = "$before" ] || fail "the second copy changed the INI file"
kill -0 "$APP_PID" || fail "the first copy ended"
wait_until 5 has_top_windows 1 || fail "the second launch showed no menu"
rects_overlap "$(window_rect "$(icon_window)")" "$(window_rect "$(open_menu)")" &&
  fail "the menu of the second launch covers the icon"
shot 07-second-launch-menu
key Escape
wait_until 5 has_no_top_windows || fail "the menu of the second launch did not close"

# SIGTERM saves like Exit.
set_clock "2006-08-19 08:00:00"
kill -TERM "$APP_PID"
wait "$APP_PID" || fail "SIGTERM did not end the program cleanly"
APP_PID=""
expect_line "$INI" "LastExeDateTime=2006/08/19 07:00:00"
expect_line "$INI" "LastExitDateTime=2006/08/19 08:00:00"
expect_line "$INI" "ExeCounter=2"

# A save that cannot be written shows the error and the program stays.
start_app
mv "$INI" "$WORK/saved.ini"
mkdir "$INI"
press_icon right
key x
wait_title "Plaudexカウンタ"
shot 08-write-error
key Return
wait_until 5 has_no_top_windows || fail "the error box did not close"
kill -0 "$APP_PID" || fail "the program ended after a failed save"
icon_window >/dev/null || fail "the icon went away after a failed save"
rmdir "$INI"
mv "$WORK/saved.ini" "$INI"
exit_app
expect_line "$INI" "ExeCounter=3"
echo "e2e tray menus: ok"
