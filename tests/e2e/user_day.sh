#!/usr/bin/env bash
# A whole user's day: register an action in the form, count it from the tray, meet
# the goal and answer Yes, No and Cancel, undo, pause, exit, and find it all again.
source "$(dirname "$0")/lib.sh" "$@"

T="2006/08/18 09:05:03"
start_desktop
start_app

press_icon right
key o l                      # keep the click history

press_icon right
key r 0
wait_title "0 : "
type_text "散歩"
key Tab ctrl+a 5 Tab
type_text "ケーキ！"
key Tab ctrl+a 1 0
shot 01-form-filled
key Return                   # OK is the default button
wait_until 5 has_no_top_windows || fail "OK did not hide the form"

press_icon left
shot 02-count-menu
key 0
press_icon left
key 0                        # 10 of 10: the goal
wait_title "Plaudexカウンタ"
shot 03-goal-box
key Return                   # Yes: reset
wait_until 5 has_no_top_windows || fail "the goal box did not close"

press_icon left
key 0
press_icon left
key 0
wait_title "Plaudexカウンタ"
key alt+n                    # No: the form opens on the slot
wait_title "0 : 散歩"
shot 04-form-after-no
key Escape                   # does nothing on this form
window_with_title "0 : 散歩" >/dev/null || fail "Escape closed the form"
key alt+c                    # Cancel
wait_until 5 has_no_top_windows || fail "Cancel did not hide the form"

press_icon left
key 0                        # 15: the goal again
wait_title "Plaudexカウンタ"
key Escape                   # Cancel: the points stay
wait_until 5 has_no_top_windows || fail "Escape did not cancel the goal box"

press_icon right
key u 0                      # undo: 15 -> 10
press_icon right
key f 0                      # pause slot 0 for this run
press_icon left
shot 05-paused
key Escape
exit_app

expect_bytes "$LOG" "\
$T 00000 => 00000 「散歩」登録・修正しました。\r\n\
$T 00000 => 00005 「散歩」\r\n\
$T 00005 => 00010 「散歩」ケーキ！\r\n\
$T 00005 => 00000 「散歩」リセットしました。\r\n\
$T 00000 => 00005 「散歩」\r\n\
$T 00005 => 00010 「散歩」ケーキ！\r\n\
$T 00010 => 00015 「散歩」ケーキ！\r\n\
$T 00015 => 00010 「散歩」\r\n"

slot="[散歩]\r\nResistPlaudexDateTime=$T\r\nGoalMessage=ケーキ！\r\nPoint=5\r\nGoal=10\r\n\
NowPoint=10\r\nLastPointUpDateTime=\r\nCycle=0\r\nCyclePattern=1\r\nEqual=1\r\n"
settings() {
  echo "[plaudex]\r\nInstallDateTime=$T\r\nLastExeDateTime=$1\r\nLastExitDateTime=$2\r\n\
ExeCounter=$3\r\nAllClickCounter=4\r\nAllPointCounter=20\r\nPlaudex00=散歩\r\nPlaudex01=\r\n\
Plaudex02=\r\nPlaudex03=\r\nPlaudex04=\r\nPlaudex05=\r\nPlaudex06=\r\nPlaudex07=\r\nPlaudex08=\r\n\
Plaudex09=\r\nNowPointHide=1\r\nClickHistory=1\r\n"
}
# The start was saved first, so the settings section leads the file.
expect_bytes "$INI" "$(settings "$T" "$T" 1)$slot"

# The next day: everything is back and the pause is gone.
set_clock "2006-08-19 08:00:00"
start_app
press_icon right
key r 0
wait_title "0 : 散歩"
shot 06-form-next-day
key alt+c
wait_until 5 has_no_top_windows || fail "Cancel did not hide the form"
press_icon left
shot 07-count-menu-next-day
key Escape
exit_app
expect_bytes "$INI" "$(settings "2006/08/19 08:00:00" "2006/08/19 08:00:00" 2)$slot"
echo "e2e user day: ok"
