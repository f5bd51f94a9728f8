#!/usr/bin/env bash
# Reminders on dunst, a notification server people run, on the scenario's own bus, with
# Count pressed through dunst's own menu (dunstctl context) as its user presses it.
#
# The session's server starts a few seconds after the program: the reminders that came
# at 21:00 meanwhile show once it is there, with the desktop-entry hint, a Count button,
# no expiry of their own and the resident hint; none for the action counted this
# morning. Past dunst's ten seconds they are still on screen. Walk at 98 of 100 (two
# points, no cycle): its Count counts to 100 and the notice is gone before the goal
# question shows, so nothing in dunst's menu can count it again. dunst restarts: Stretch,
# still open, comes back once. A click on it opens the count menu and leaves it there.
# Killed, the program leaves the two on screen; the next start takes them away and says
# them again. `plaudex --count Stretch` takes one away, and Exit the last one.
source "$(dirname "$0")/lib.sh" "$@"
# scripts/screenshots.sh runs it in English for the README's picture.
export LANGUAGE=${REMINDERS_LANGUAGE:-$LANGUAGE}
if [ "$LANGUAGE" = en ]; then
  count_label=Count
  goal_title=Plaudex\ Counter
else
  count_label=カウント
  goal_title=Plaudexカウンタ
fi

start_desktop
# dunst's own service file would start it on the program's first call.
start_bus without-activation
write_ini "[plaudex]\r\nPlaudex00=Walk\r\nPlaudex01=Read\r\nPlaudex02=Stretch\r\nPlaudex03=Tidy\r\nClickHistory=1\r\n\
[Walk]\r\nPoint=2\r\nGoal=100\r\nNowPoint=98\r\nCycle=0\r\n\
LastPointUpDateTime=2006/08/17 20:00:00\r\nRemindAt=21:00\r\n\
[Read]\r\nPoint=1\r\nNowPoint=3\r\nCycle=24\r\nCyclePattern=1\r\n\
LastPointUpDateTime=2006/08/18 08:00:00\r\nRemindAt=21:00\r\n\
[Stretch]\r\nPoint=1\r\nNowPoint=0\r\nCycle=24\r\nCyclePattern=1\r\nRemindAt=21:00,23:00\r\n\
[Tidy]\r\nPoint=1\r\nNowPoint=0\r\nCycle=24\r\nCyclePattern=1\r\nRemindAt=21:00\r\nRemindDays=Fri\r\n"
# A running clock (an offset, not a frozen time), four seconds before 21:00 on a Friday.
set_clock "$(($(date -u -d '2006-08-18 20:59:56' +%s) - $(date -u +%s)))"
start_app
# 21:00 comes while no server is there: one line says so, and nothing is lost.
wait_until 15 grep -q "no notification server" "$WORK/app.log" ||
  fail "no word of the missing server: $(cat "$WORK/app.log")"
start_dunst
wait_until 10 dunst_shows 3 || fail "the reminders did not come with the server: $(dunst_displayed)"
for name in Walk Stretch Tidy; do
  [ "$(notice_count "$name")" -eq 1 ] || fail "$name was not shown once: $(cat "$NOTICES")"
done
[ "$(notice_count Read)" -eq 0 ] || fail "Read, counted this morning, was reminded"
walk=$(notice_calls Walk)
grep -q '"desktop-entry": "io.github.plaudex.Plaudex"' <<<"$walk" || fail "no desktop-entry hint: $walk"
grep -q '"count"' <<<"$walk" || fail "no Count button: $walk"
grep -q '98/100' <<<"$walk" || fail "the body does not say the points: $walk"
grep -q '"timeout": 0' <<<"$walk" || fail "the notice may expire: $walk"
grep -q '"resident": true' <<<"$walk" || fail "no resident hint: $walk"
grep -q '"urgency": 1' <<<"$walk" || fail "not of normal urgency: $walk"

# Longer than dunst keeps a notice of normal urgency that asks for nothing (10 s).
sleep 11
dunst_shows 3 || fail "a reminder expired after $(dunst_displayed) were left"
shot 01-notices
# The notices at the screen's top right, as dunst draws them.
read -r nx ny nw nh <<<"$(window_rect "$(xdotool search --onlyvisible --classname '^Dunst$' | head -1)")"
import -window root -crop "$((nw + 20))x$((nh + 20))+$((nx - 10))+$((ny - 10))" +repage \
  "$ARTIFACTS/notices.png"

# Count in dunst's menu: 98 -> 100, and Walk's notice is gone before the goal question.
walk_id=$(notice_id Walk)
dunst_choose "#$count_label (Walk)"
wait_title "$goal_title"
grep -q "NowPoint=100" "$INI" || fail "Count did not count: $(iconv -f CP932 -t UTF-8 "$INI")"
closed "$walk_id" || fail "the notice stayed while the goal question showed"
dunst_shows 2 || fail "dunst still shows $(dunst_displayed) notices with the question"
shot 02-goal-question
# Its Count is nowhere to press again, now or once the question is answered.
printf '%s' "#$count_label (Walk)" >"$WORK/pick"
rm -f "$WORK/dunst-menu"
dunstctl context
wait_until 5 test -s "$WORK/dunst-menu"
grep -qF "(Walk)" "$WORK/dunst-menu" && fail "dunst's menu still offers Walk: $(cat "$WORK/dunst-menu")"
key Escape
wait_until 5 has_no_top_windows || fail "the goal question did not close"
sleep 1
grep -q "NowPoint=100" "$INI" || fail "a second Count counted: $(iconv -f CP932 -t UTF-8 "$INI")"
grep -c "Walk" "$LOG" | grep -qx 1 || fail "not one history line for Walk: $(iconv -f CP932 -t UTF-8 "$LOG")"

# dunst restarts while Stretch and Tidy are open: they come back, once each.
stop_dunst
start_dunst
wait_until 10 dunst_shows 2 || fail "the open reminders did not come back: $(dunst_displayed)"
sleep 1
[ "$(notice_count Stretch)" -eq 2 ] || fail "Stretch was not shown again once: $(cat "$NOTICES")"
[ "$(notice_count Walk)" -eq 1 ] || fail "Walk, counted, came back"

# A click on the notice (dunst's default action) opens the count menu, as a second launch
# does; the reminder, not done, stays.
dunstctl action 0
wait_until 10 has_top_windows 1 || fail "a click on the notice opened nothing"
shot 03-count-menu-from-notice
key Escape
wait_until 5 has_no_top_windows || fail "the count menu did not close"
dunst_shows 2 || fail "a click took the reminder away"

# Killed with the two still up: they would stay for good, their buttons counting into
# nothing. The next start takes them away and says the two again, once each.
old_stretch=$(notice_id Stretch)
old_tidy=$(notice_id Tidy)
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
dunst_shows 2 || fail "dunst lost the notices of the killed run"
start_app
wait_until 10 closed "$old_stretch" || fail "Stretch's notice of the killed run stayed"
wait_until 10 closed "$old_tidy" || fail "Tidy's notice of the killed run stayed"
wait_until 10 bash -c '[ "$(grep -c "\"summary\": \"Tidy\"" "'"$NOTICES"'")" -eq 3 ]' ||
  fail "Tidy was not said again after the restart: $(cat "$NOTICES")"
sleep 1
dunst_shows 2 || fail "dunst shows $(dunst_displayed) notices after the restart, not 2"

# A count from a shell withdraws the notice still open.
stretch_id=$(notice_id Stretch)
(cd "$APP_DIR" && XDG_RUNTIME_DIR=$RUNTIME_DIR ./plaudex --count Stretch) >"$WORK/count.out" 2>&1 ||
  fail "plaudex --count Stretch failed: $(cat "$WORK/count.out")"
wait_until 5 closed "$stretch_id" || fail "the notice of Stretch stayed after --count"
wait_until 5 dunst_shows 1 || fail "dunst still shows $(dunst_displayed) notices"

# Exit takes the notice still open with it: its button would count into nothing.
tidy_id=$(notice_id Tidy)
exit_app
wait_until 5 closed "$tidy_id" || fail "Tidy's notice stayed after Exit"
wait_until 5 dunst_shows 0 || fail "dunst still shows $(dunst_displayed) notices after Exit"
