#!/usr/bin/env bash
# The INI file edited outside while the program runs: a hand edit in place, a sync
# tool's replace by rename and an outside rename of an action. Each is taken before
# the next count from the tray menu, and nothing edited outside is reverted.
source "$(dirname "$0")/lib.sh" "$@"

T="2006/08/18 09:05:03"
start_desktop
write_ini "; kept by hand\r\n[plaudex]\r\nPlaudex00=Walk\r\nPlaudex01=Read\r\nClickHistory=1\r\n\
[Walk]\r\nPoint=2\r\nNowPoint=5\r\nCycle=0\r\n[Read]\r\nPoint=1\r\nNowPoint=3\r\nCycle=0\r\n\
[Notes]\r\nwho=me\r\n"
start_app

# A text editor that saves in place: same file, new bytes.
edited=$(iconv -f CP932 -t UTF-8 <"$INI" | sed 's/^NowPoint=5\r$/NowPoint=7\r/')
printf '%s' "$edited" | iconv -f UTF-8 -t CP932 >"$WORK/edited"
cat "$WORK/edited" >"$INI"
press_icon left
key 0                        # count Walk: 7 + 2
expect_line "$INI" "NowPoint=9"
expect_line "$LOG" "$T 00007 => 00009 「Walk」"

# A sync tool that writes the other machine's copy beside it and renames it over.
iconv -f CP932 -t UTF-8 <"$INI" | sed 's/^NowPoint=9\r$/NowPoint=20\r/' |
  iconv -f UTF-8 -t CP932 >"$INI.syncing"
mv "$INI.syncing" "$INI"
press_icon left
key 0                        # count Walk: 20 + 2
expect_line "$INI" "NowPoint=22"

# An action renamed outside, with its new section: the menu shows the new name, and
# its item counts into the new section.
iconv -f CP932 -t UTF-8 <"$INI" | sed 's/^Plaudex01=Read\r$/Plaudex01=読書\r/' |
  iconv -f UTF-8 -t CP932 >"$INI.syncing"
printf '%b' "[読書]\r\nPoint=3\r\nNowPoint=30\r\nCycle=0\r\n" | iconv -f UTF-8 -t CP932 \
  >>"$INI.syncing"
mv "$INI.syncing" "$INI"
press_icon left
shot 01-menu-after-outside-rename
key 1                        # count 読書: 30 + 3
expect_line "$LOG" "$T 00030 => 00033 「読書」"
exit_app

# Everything made outside is still there, with the counts built on it.
expect_line "$INI" "; kept by hand"
expect_line "$INI" "Plaudex01=読書"
expect_line "$INI" "[Read]"
expect_line "$INI" "[Notes]"
expect_line "$INI" "who=me"
expect_line "$INI" "NowPoint=22"
expect_line "$INI" "NowPoint=33"
expect_line "$INI" "AllClickCounter=3"
echo "e2e outside edits: ok"
