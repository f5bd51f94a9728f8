#!/usr/bin/env bash
# A daily action stamped years ahead (the clock was set to 2030 by mistake, then put
# right) can be counted again at once, and that count holds it for the rest of the day.
source "$(dirname "$0")/lib.sh" "$@"

start_desktop
write_ini "[plaudex]\r\nPlaudex00=Run\r\n[Run]\r\nPoint=2\r\nGoal=100\r\nNowPoint=4\r\n\
LastPointUpDateTime=2030/01/01 08:00:00\r\nCycle=24\r\nCyclePattern=1\r\n"
set_clock "2026-12-14 10:00:00"
start_app

press_icon left
shot 01-count-menu-open
key 0
wait_until 5 has_no_top_windows || fail "the count menu stayed open"
wait_until 5 grep -q "NowPoint=6" "$INI" || fail "the count was not taken"
expect_line "$INI" "LastPointUpDateTime=2026/12/14 10:00:00"

# The count it took is real evidence: the same day, the item is closed again.
set_clock "2026-12-14 18:00:00"
press_icon left
shot 02-count-menu-held
key 0
sleep 0.5
key Escape
wait_until 5 has_no_top_windows || fail "the count menu stayed open"
exit_app
expect_line "$INI" "NowPoint=6"
