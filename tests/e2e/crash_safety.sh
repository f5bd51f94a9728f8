#!/usr/bin/env bash
# Nothing lost when the process dies: counts survive kill -9, the file is whole and
# between no two actions whenever the kill lands, and SIGTERM right after a press on
# the icon ends the program cleanly every time.
source "$(dirname "$0")/lib.sh" "$@"

start_desktop
# One point a count, so the slot's points and the lifetime count must always agree:
# a file that holds one without the other was written between two actions.
write_ini "[plaudex]\r\nPlaudex00=Walk\r\nAllClickCounter=0\r\n[Walk]\r\nPoint=1\r\nNowPoint=0\r\nCycle=0\r\n"

key_of() { tr -d '\r' <"$INI" | sed -n "s/^$1=//p" | head -1; }

# The file is whole: both sections end with their last key, and the line ends are
# all there. Prints the count it holds.
check_whole() {
  tail -c 2 "$INI" | od -An -c | grep -q '\\r  *\\n' || fail "the INI ends in the middle of a line"
  grep -q "^LastExeDateTime=" "$INI" || fail "the settings section is cut"
  grep -q "^LastPointUpDateTime=" "$INI" || fail "the slot section is cut"
  local points clicks
  points=$(key_of NowPoint)
  clicks=$(key_of AllClickCounter)
  [ "$points" = "$clicks" ] || fail "the INI holds $points points but $clicks counts"
  echo "$points"
}

# Three counts, then kill -9: they are all there at the next start.
start_app
for _ in 1 2 3; do
  press_icon left
  key 0
done
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
[ "$(check_whole)" = 3 ] || fail "the counts before kill -9 were lost"
start_app
press_icon right
key r 0
wait_title "0 : Walk"
shot 01-after-kill
key alt+c
exit_app
[ "$(check_whole)" = 3 ] || fail "a restart after kill -9 lost counts"

# kill -9 at random instants of start, count and exit: whatever is on disk is whole
# and holds the state before or after an action.
runs=${PLAUDEX_KILL_RUNS:-40}
last=3
for ((run = 1; run <= runs; run++)); do
  (cd "$APP_DIR" && XDG_RUNTIME_DIR=$RUNTIME_DIR TZ=UTC exec ./plaudex) >>"$WORK/app.log" 2>&1 &
  APP_PID=$!
  delay=$(awk -v s="$RANDOM" 'BEGIN { srand(s); printf "%.3f", rand() * 2.5 }')
  (sleep "$delay" && kill -KILL "$APP_PID" 2>/dev/null) &
  killer=$!
  # Drive it as fast as a user could; any step may find the program gone.
  if wait_until 5 icon_window; then
    w=$(icon_window || true)
    if [ -n "$w" ]; then
      eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || true
      xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1 2>/dev/null || true
      sleep 0.3
      xdotool key 0 2>/dev/null || true
      sleep 0.2
      xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 3 2>/dev/null || true
      sleep 0.3
      xdotool key x 2>/dev/null || true
    fi
  fi
  wait "$killer" 2>/dev/null || true
  kill -KILL "$APP_PID" 2>/dev/null || true
  wait "$APP_PID" 2>/dev/null || true
  APP_PID=""
  now=$(check_whole)
  [ "$now" -ge "$last" ] && [ "$now" -le $((last + 1)) ] ||
    fail "run $run: the INI went from $last to $now counts"
  last=$now
done
echo "kill -9 at random instants: $runs runs, the file always whole, $last counts kept"

# Temporary files of killed commits are gone after the next start.
start_app
leftovers=$(find "$APP_DIR" -name '.plaudex.ini.*.tmp' | wc -l)
[ "$leftovers" -eq 0 ] || fail "$leftovers temporary files were left"

# SIGTERM right after a press on the icon, while the press is being handled or its
# menu is open: the program ends cleanly every time and the count survives.
for ((run = 1; run <= 10; run++)); do
  [ -n "$APP_PID" ] || start_app
  eval "$(xdotool getwindowgeometry --shell "$(icon_window)")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
  sleep "0.0$((RANDOM % 3))"
  kill -TERM "$APP_PID"
  wait "$APP_PID" || fail "run $run: SIGTERM after a press ended with code $?"
  APP_PID=""
  [ "$(check_whole)" = "$last" ] || fail "run $run: SIGTERM changed the counts"
done
echo "e2e crash safety: ok"
