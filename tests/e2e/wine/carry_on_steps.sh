#!/usr/bin/env bash
# The steps of a user who carries on counting with an old INI: the same on Linux
# and under Wine, so that both programs' files can be compared byte for byte. The
# caller has sourced a harness (press_icon, key, wait_title, type_text, shot …) and
# installed the program in APP_DIR.

# A CP932 INI as the Windows program left it: Japanese names, the history on.
starting_ini() {
  printf '%b' "\
[散歩]\r\nResistPlaudexDateTime=2006/08/18 09:05:03\r\nGoalMessage=ケーキ！\r\nPoint=5\r\n\
Goal=10\r\nNowPoint=0\r\nLastPointUpDateTime=\r\nCycle=0\r\nCyclePattern=1\r\nEqual=1\r\n\
[plaudex]\r\nInstallDateTime=2006/08/18 09:05:03\r\nLastExeDateTime=2006/08/18 09:05:03\r\n\
LastExitDateTime=2006/08/18 21:00:00\r\nExeCounter=3\r\nAllClickCounter=0\r\nAllPointCounter=0\r\n\
Plaudex00=散歩\r\nPlaudex01=\r\nPlaudex02=\r\nPlaudex03=\r\nPlaudex04=\r\nPlaudex05=\r\n\
Plaudex06=\r\nPlaudex07=\r\nPlaudex08=\r\nPlaudex09=\r\nNowPointHide=1\r\nClickHistory=1\r\n" |
    iconv -f UTF-8 -t CP932
}

carry_on_counting() {
  starting_ini >"$INI"
  start_app

  press_icon left
  shot 01-count-menu
  key 0                          # 0 => 5

  press_icon right
  key r 1
  wait_title "1 : "
  type_text "Read"
  key Tab ctrl+a 3 Tab Tab ctrl+a 6 Tab
  shot 02-form-filled
  key alt+o                      # OK stores what the edits show
  wait_until 10 has_no_top_windows || fail "OK did not hide the form"

  press_icon left
  key 0                          # 5 => 10: the goal
  wait_title "${PROGRAM_TITLE:-Plaudexカウンタ}"
  shot 03-goal-box
  key Return                     # Yes: reset
  wait_until 10 has_no_top_windows || fail "the goal box did not close"

  press_icon left
  key 1                          # Read: 0 => 3
  exit_app
}

# normalised FILE: the file with every date stamp replaced, for comparing runs made at
# different times.
normalised() {
  sed -E 's#[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}#<stamp>#g' "$1"
}
