#!/usr/bin/env bash
# Two reminders in the same minute under Wine: the icon carries one balloon at a time,
# and each new one would replace the last, so they take turns. Walk's balloon comes
# first, with a mark beside its title; counted from the count menu while it is up, it
# goes at once and Stretch's follows; Stretch's times out, and nothing comes after it.
source "$(dirname "$0")/lib.sh" "$@"

# The balloon on screen: Wine's explorer.exe window other than the docked icon (and the
# icon's tip, which shows only while the pointer rests on the icon).
balloon_window() {
  local w
  for w in $(xdotool search --onlyvisible --classname '^explorer.exe$' 2>/dev/null); do
    xprop -id "$w" _XEMBED_INFO 2>/dev/null | grep -q '=' && continue
    echo "$w"
    return 0
  done
  return 1
}
no_balloon() { ! balloon_window >/dev/null; }
# balloon_shot NAME: the balloon as it is drawn now.
balloon_shot() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$(balloon_window)")"
  import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$ARTIFACTS/$1.png"
}

start_desktop
install_app "$WORK/app"
# Due this very minute, which has come: both speak as the program starts.
export TZ=UTC
now=$(date +%H:%M)
printf '[plaudex]\r\nPlaudex00=Walk\r\nPlaudex01=Stretch\r\n[Walk]\r\nPoint=2\r\nGoal=100\r\nNowPoint=5\r\nCycle=24\r\nRemindAt=%s\r\n[Stretch]\r\nPoint=1\r\nGoal=10\r\nCycle=24\r\nRemindAt=%s\r\n' \
  "$now" "$now" >"$INI"
start_app
wait_until 10 balloon_window || fail "no balloon came"
sleep 0.5
balloon_shot 01-walk
shot 01-walk-screen
# The balloon carries a mark beside its title (blue, where the title and text are black on
# white): its top left corner holds colour.
blue=$(convert "$ARTIFACTS/01-walk.png" -crop 30x30+0+0 +repage -format '%[fx:mean.b-mean.r]' info:)
awk -v b="$blue" 'BEGIN { exit !(b > 0.02) }' || fail "the balloon shows no icon (blue $blue)"

# Walk counted from the count menu while its balloon is up: Stretch's comes next, at once
# (Wine shows a balloon two seconds after it is asked for).
press_icon left
key 0
# Away from the icon, whose own tip would show beside the balloon.
xdotool mousemove 200 200
grep -q "NowPoint=7" "$INI" || fail "Walk was not counted"
wait_until 5 no_balloon || fail "Walk's balloon stayed after its count"
wait_until 6 balloon_window || fail "Stretch's balloon did not follow"
sleep 0.5
balloon_shot 02-stretch
difference=$(compare -metric AE "$ARTIFACTS/01-walk.png" "$ARTIFACTS/02-stretch.png" null: 2>&1 || true)
[ "${difference%% *}" != 0 ] || fail "the second balloon is the first one again"

# Stretch's times out (Wine keeps a balloon ten seconds); nothing is left to follow.
wait_until 20 no_balloon || fail "Stretch's balloon never went"
sleep 18
no_balloon || fail "a balloon came after the last reminder"
exit_app
