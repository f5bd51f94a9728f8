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

# icon_disc_pixels: how many pixels of the tray's icon have the colour of the dark disc
# (#1b1f24) the icon's number stands on.
icon_disc_pixels() {
  import -window "$(icon_window)" "$WORK/icon.png" 2>/dev/null || return 1
  convert "$WORK/icon.png" txt:- | awk -F'[ ,:()]+' '
    function near(v, c) { return v >= c - 4 && v <= c + 4 }
    NR > 1 && near($3, 27) && near($4, 31) && near($5, 36) { n++ }
    END { print n + 0 }'
}
icon_shows_number() { [ "$(icon_disc_pixels)" -ge 4 ]; }
icon_shows_no_number() { [ "$(icon_disc_pixels)" -eq 0 ]; }

carry_on_counting() {
  starting_ini >"$INI"
  start_app

  # What is still open today, on the icon: 散歩, until it is counted.
  press_icon right
  key o i t
  wait_until 10 has_no_top_windows || fail "the menu stayed open after the icon's choice"
  wait_until 10 icon_shows_number || fail "the icon shows no number of what is still open"
  cp "$WORK/icon.png" "$ARTIFACTS/icon-open-1.png"

  press_icon left
  shot 01-count-menu
  key 0                          # 0 => 5
  wait_until 10 icon_shows_no_number || fail "the icon's number did not go with the count"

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

  merge_a_copy
}

# Another machine's version of the INI arrives as Syncthing's conflict copy, with that
# machine's journal (one count of 散歩, +5): the command line merges it, on the files.
merge_a_copy() {
  local other=bbbbbbbbbbbbbbbb
  mkdir -p "$APP_DIR/plaudex.journal"
  printf '%b' "1\t2006-08-18T10:00:00+00:00\tcount\t散歩\tNowPoint=+5\tAllClickCounter=+1\t\
AllPointCounter=+5\tLastPointUpDateTime=>2006/08/18 10:00:00\r\n" |
    iconv -f UTF-8 -t CP932 >"$APP_DIR/plaudex.journal/$other.log"
  # The copy holds that event, and the check of its counts says they are as written.
  python3 - "$INI" "$APP_DIR/plaudex.sync-conflict-20061218-100000-BBBBBBB.ini" "$other" <<'PY'
import re, sys
text = open(sys.argv[1], "rb").read()
def value(section, key):
    block = re.search(rb"\[" + re.escape(section) + rb"\]\r\n(.*?)(?=\r\n\[|$)", text, re.S).group(1)
    found = re.search(rb"(?m)^" + re.escape(key) + rb"=(.*?)\r?$", block)
    return found.group(1) if found else b""
check = 2166136261
def add(line):
    global check
    for byte in line + b"\n":
        check = ((check ^ byte) * 16777619) & 0xFFFFFFFF
add(b"AllClickCounter=" + value(b"plaudex", b"AllClickCounter"))
add(b"AllPointCounter=" + value(b"plaudex", b"AllPointCounter"))
for i in range(10):
    name = value(b"plaudex", b"Plaudex0%d" % i)
    if name:
        add(name + b"=" + value(name, b"NowPoint"))
key = b"Merged=" + sys.argv[3].encode() + b":1,#%08x\r\n" % check
copy = text.replace(b"ClickHistory=1\r\n", b"ClickHistory=1\r\n" + key, 1)
open(sys.argv[2], "wb").write(copy)
PY
  if [ -n "${PLAUDEX_EXE:-}" ]; then
    (cd "$APP_DIR" && wine plaudex.exe --status) </dev/null >/dev/null 2>&1 || fail "the merge's status failed"
  else
    (cd "$APP_DIR" && XDG_RUNTIME_DIR=$RUNTIME_DIR ./plaudex --status) >/dev/null 2>&1 ||
      fail "the merge's status failed"
  fi
  [ -f "$APP_DIR/plaudex.merged/plaudex.sync-conflict-20061218-100000-BBBBBBB.ini" ] ||
    fail "the conflict copy was not merged: $(ls "$APP_DIR")"
}

# normalised FILE: the file with every date stamp replaced, for comparing runs made at
# different times.
normalised() {
  sed -E 's#[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}#<stamp>#g' "$1"
}
