#!/usr/bin/env bash
# What the program costs while nothing happens, against the bare Qt tray program:
# wakeups (context switches of all its threads) and CPU ticks per minute, measured
# over an idle stretch after start-up, on each kind of tray host.
#
#   bench/idle/measure.sh [-d SECONDS] [-b BUILD_DIR] [-w WINDOWS_BUILD_DIR] [-i N] [HOST...]
#
# HOST is one of xembed (Xvfb + trayer), sni-x11 (Xvfb + a StatusNotifierWatcher on a
# private session bus) and sni-wayland (headless weston + the same watcher); all three
# by default. wine runs plaudex.exe against the bare Win32 tray program under Wine,
# Xvfb and trayer (a Wine prefix of the run's own). Each program starts from a copy in a temporary folder (plaudex in
# portable mode), is left 5 s to settle, then measured for SECONDS (default 60) from
# /proc and ended with SIGTERM; plaudex has a reminder planned meanwhile, and with -i N
# IconShows=N (1: what is still open today, 2: the progress) draws on its icon. The goal: no
# more than the bare program's wakeups plus 2 a minute, and no CPU ticks. Reports only; never fails on the figures.
set -euo pipefail

seconds=60
build=build
windows_build=build-windows
icon_shows=""
while [ $# -gt 0 ]; do
  case "$1" in
    -d) seconds="$2"; shift 2 ;;
    -b) build="$2"; shift 2 ;;
    -w) windows_build="$2"; shift 2 ;;
    -i) icon_shows="$2"; shift 2 ;;
    -*) echo "usage: $0 [-d SECONDS] [-b BUILD_DIR] [-w WINDOWS_BUILD_DIR] [-i N] [xembed|sni-x11|sni-wayland|wine...]" >&2; exit 2 ;;
    *) break ;;
  esac
done
hosts=("$@")
[ ${#hosts[@]} -gt 0 ] || hosts=(xembed sni-x11 sni-wayland)

root="$(cd "$(dirname "$0")/../.." && pwd)"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
case "$windows_build" in /*) ;; *) windows_build="$root/$windows_build" ;; esac
bare="$build/bench/bare_tray/plaudex_bare_tray"
plaudex="$build/src/app/plaudex"
watcher_py="$root/tests/e2e/sni_watcher.py"
for f in "$bare" "$plaudex"; do
  [ -x "$f" ] || { echo "missing $f (build plaudex and the bench targets first)" >&2; exit 1; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" XDG_STATE_HOME="$work/state" LANG=C.UTF-8
cp "$bare" "$work/bare"
cp "$plaudex" "$(dirname "$plaudex")"/plaudex-{cli,tray}.so "$work/"
# Reminders are planned (three and four hours ahead on today's and tomorrow's weekdays,
# never reached while measuring): their one timer must cost nothing while it waits.
printf '[plaudex]\r\nPlaudex00=Run\r\n%b[Run]\r\nPoint=5\r\nRemindAt=%s,%s\r\nRemindDays=%s,%s\r\n' \
  "${icon_shows:+IconShows=$icon_shows\r\n}" \
  "$(date -d '+3 hours' +%H:%M)" "$(date -d '+4 hours' +%H:%M)" \
  "$(LC_ALL=C date +%a)" "$(LC_ALL=C date -d tomorrow +%a)" >"$work/plaudex.ini"

wait_for() {  # TRIES COMMAND...
  local n=$1
  shift
  for _ in $(seq "$n"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

start_x() {
  local display=""
  for n in $(seq 150 199); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
  done
  [ -n "$display" ] || { echo "no free X display" >&2; exit 1; }
  Xvfb "$display" -noreset -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  export DISPLAY="$display"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
  wait_for 100 xdpyinfo || { echo "Xvfb did not start" >&2; exit 1; }
}

start_wayland() {
  export WAYLAND_DISPLAY=plaudex-idle
  weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 \
    >"$work/weston.log" 2>&1 &
  pids+=($!)
  wait_for 100 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || { echo "weston did not start" >&2; exit 1; }
  unset DISPLAY
  export QT_QPA_PLATFORM=wayland
}

start_bus_and_watcher() {
  local info
  info=$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1)
  export DBUS_SESSION_BUS_ADDRESS=$(sed -n 1p <<<"$info")
  pids+=("$(sed -n 2p <<<"$info")")
  /usr/bin/python3 "$watcher_py" "$work/registrations" >"$work/watcher.log" 2>&1 &
  pids+=($!)
  wait_for 100 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetNameOwner string:org.kde.StatusNotifierWatcher ||
    { echo "the watcher did not start" >&2; exit 1; }
}

# Each thread's context switches ("tid switches" lines), then "ticks N" with the
# process's utime + stime.
sample() {  # PID
  local status
  for status in /proc/"$1"/task/*/status; do
    awk -v t="$(basename "$(dirname "$status")")" \
      '/ctxt_switches/ {s += $2} END {print t, s + 0}' "$status" 2>/dev/null || true
  done
  awk '{print "ticks", $14 + $15}' "/proc/$1/stat"
}

measure() {  # HOST PROGRAM
  local pid
  if [ "$1" = wine ]; then
    (cd "$work" && exec wine "$2.exe") </dev/null >>"$work/$1-$2.log" 2>&1 &
    sleep 5
    # Wine's loader may stand between the shell and the program: find it by name.
    pid=$(pgrep -n -f "$2.exe")
  else
    (cd "$work" && exec "./$2") >>"$work/$1-$2.log" 2>&1 &
    pid=$!
    sleep 5
  fi
  sample "$pid" >"$work/before"
  sleep "$seconds"
  sample "$pid" >"$work/after"
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # A thread that ended meanwhile takes its switches with it: only threads seen at
  # the end count, from their first sample (or from zero when they are new).
  awk -v d="$seconds" -v h="$1" -v p="$2" '
    NR == FNR { was[$1] = $2; next }
    { now[$1] = $2 }
    END {
      for (t in now) if (t != "ticks") s += now[t] - was[t]
      printf "%-12s %-8s %12.1f %12.1f\n", h, p, s * 60 / d, (now["ticks"] - was["ticks"]) * 60 / d
    }' "$work/before" "$work/after"
}

echo "idle for ${seconds} s after 5 s of settling; $(nproc) cores; ticks of $(getconf CLK_TCK) Hz"
printf '%-12s %-8s %12s %12s\n' host program "wakeups/min" "ticks/min"
for host in "${hosts[@]}"; do
  case "$host" in
    xembed)
      start_x
      trayer --edge top --align right --widthtype request --height 24 >"$work/trayer.log" 2>&1 &
      pids+=($!)
      wait_for 100 bash -c "xwininfo -root -tree | grep -q '\"panel\"'"
      ;;
    sni-x11) start_x; start_bus_and_watcher ;;
    sni-wayland) start_wayland; start_bus_and_watcher ;;
    wine)
      start_x
      trayer --edge top --align right --widthtype request --height 24 >"$work/trayer.log" 2>&1 &
      pids+=($!)
      wait_for 100 bash -c "xwininfo -root -tree | grep -q '\"panel\"'"
      export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
      wineboot -i </dev/null >/dev/null 2>&1
      wineserver -p </dev/null >/dev/null 2>&1 || true
      cp "$windows_build/src/app/plaudex.exe" "$work/plaudex.exe"
      cp "$windows_build/bench/bare_tray_win32/plaudex_bare_tray_win32.exe" "$work/bare.exe"
      ;;
    *) echo "unknown host $host" >&2; exit 2 ;;
  esac
  for program in bare plaudex; do measure "$host" "$program"; done
  [ "$host" = wine ] && { wineserver -k >/dev/null 2>&1 || true; unset WINEPREFIX; }
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pids=()
  unset DBUS_SESSION_BUS_ADDRESS
done
