#!/usr/bin/env bash
# The user's day of user_day.sh on an English system: English menus, form and goal
# box, reached by their English access keys, and files byte for byte those the
# Japanese run writes. Keeps window-sized screenshots for the README
# (scripts/screenshots.sh).
source "$(dirname "$0")/lib.sh" "$@"
export LANGUAGE=en

# area NAME WINDOW...: a screenshot of the smallest rectangle holding the windows,
# with a margin.
area() {
  local name=$1 x0=100000 y0=100000 x1=0 y1=0 x y w h
  shift
  for window in "$@"; do
    read -r x y w h <<<"$(window_rect "$window")"
    [ "$x" -lt "$x0" ] && x0=$x
    [ "$y" -lt "$y0" ] && y0=$y
    [ $((x + w)) -gt "$x1" ] && x1=$((x + w))
    [ $((y + h)) -gt "$y1" ] && y1=$((y + h))
  done
  x0=$((x0 > 24 ? x0 - 24 : 0))
  y0=$((y0 > 24 ? y0 - 24 : 0))
  import -window root -crop "$((x1 + 24 - x0))x$((y1 + 24 - y0))+$x0+$y0" +repage \
    "$ARTIFACTS/$name.png"
}

T="2006/08/18 09:05:03"
start_desktop
start_app

press_icon right
key o l                      # Options > Log the click history

press_icon right
key r 0                      # Register, edit, delete > slot 0
wait_title "0 : "
type_text "散歩"
key Tab ctrl+a 5 Tab
type_text "ケーキ！"
key Tab ctrl+a 1 0
area form "$(window_with_title "0 : ")"
key Return
wait_until 5 has_no_top_windows || fail "OK did not hide the form"

press_icon left
area count-menu "$(open_menu)" "$(icon_window)"
key 0
press_icon left
key 0                        # 10 of 10: the goal
wait_title "Plaudex Counter"
area goal-box "$(window_with_title "Plaudex Counter")"
key Return                   # Yes: reset
wait_until 5 has_no_top_windows || fail "the goal box did not close"

press_icon left
key 0
press_icon left
key 0
wait_title "Plaudex Counter"
key alt+n                    # No: the form opens on the slot
wait_title "0 : 散歩"
key alt+c                    # Cancel
wait_until 5 has_no_top_windows || fail "Cancel did not hide the form"

press_icon left
key 0                        # 15: the goal again
wait_title "Plaudex Counter"
key Escape                   # Cancel: the points stay
wait_until 5 has_no_top_windows || fail "Escape did not cancel the goal box"

press_icon right
area management-menu "$(open_menu)" "$(icon_window)"
key o d                      # Options > Day starts at, looked at only
area day-start-menu $(top_windows) "$(icon_window)"
key Escape Escape Escape
wait_until 5 has_no_top_windows || fail "the menus did not close"
press_icon right
key u 0                      # Undo count: 15 -> 10
press_icon right
key p 0                      # Pause slot 0 for this run
press_icon left
key Escape
exit_app
cp "$INI" "$LOG" "$ARTIFACTS/"

# The same bytes as the Japanese run of user_day.sh.
expect_bytes "$LOG" "\
$T 00000 => 00000 「散歩」登録・修正しました。\r\n\
$T 00000 => 00005 「散歩」\r\n\
$T 00005 => 00010 「散歩」ケーキ！\r\n\
$T 00005 => 00000 「散歩」リセットしました。\r\n\
$T 00000 => 00005 「散歩」\r\n\
$T 00005 => 00010 「散歩」ケーキ！\r\n\
$T 00010 => 00015 「散歩」ケーキ！\r\n\
$T 00015 => 00010 「散歩」\r\n"
expect_bytes "$INI" "[plaudex]\r\nInstallDateTime=$T\r\nLastExeDateTime=$T\r\nLastExitDateTime=$T\r\n\
ExeCounter=1\r\nAllClickCounter=4\r\nAllPointCounter=20\r\nPlaudex00=散歩\r\nPlaudex01=\r\n\
Plaudex02=\r\nPlaudex03=\r\nPlaudex04=\r\nPlaudex05=\r\nPlaudex06=\r\nPlaudex07=\r\nPlaudex08=\r\n\
Plaudex09=\r\nNowPointHide=1\r\nClickHistory=1\r\n\
[散歩]\r\nResistPlaudexDateTime=$T\r\nGoalMessage=ケーキ！\r\nPoint=5\r\nGoal=10\r\n\
NowPoint=10\r\nLastPointUpDateTime=\r\nCycle=0\r\nCyclePattern=1\r\nEqual=1\r\n"
echo "e2e English day: ok"
