#!/usr/bin/env bash
# Start-up to a docked tray icon, and resident memory once idle, of plaudex.exe
# against a bare Win32 tray program built beside it, both under the same Wine, X
# server and tray, in one run.
#
#   bench/startup/measure_wine.sh [-n RUNS] [-b WINDOWS_BUILD_DIR]
#
# Each run starts the program and times until Wine's explorer.exe shows a new icon
# window that the tray embedded (_XEMBED_INFO), waits 1 s, reads the VmRSS of the
# program's process and ends it. The two take turns after one untimed warm-up each,
# from copies in one temporary folder. Prints medians and plaudex / bare ratios.
# Reports only; never fails on the figures.
set -euo pipefail

runs=7
build=build-windows
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs="$2"; shift 2 ;;
    -b) build="$2"; shift 2 ;;
    *) echo "usage: $0 [-n RUNS] [-b WINDOWS_BUILD_DIR]" >&2; exit 2 ;;
  esac
done
root="$(cd "$(dirname "$0")/../.." && pwd)"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
plaudex="$build/src/app/plaudex.exe"
bare="$build/bench/bare_tray_win32/plaudex_bare_tray_win32.exe"
for f in "$plaudex" "$bare"; do
  [ -f "$f" ] || { echo "missing $f (cmake --build $build --target plaudex plaudex_bare_tray_win32)" >&2; exit 1; }
done

work="$(mktemp -d)"
export WINEPREFIX="${WINEPREFIX:-$work/prefix}" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
trayer_pid=""
started=()
cleanup() {
  # Only what this script started, by its process id.
  for p in "${started[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  [ "$WINEPREFIX" = "$work/prefix" ] && { wineserver -k >/dev/null 2>&1 || true; }
  [ -n "$trayer_pid" ] && kill "$trayer_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

display=""
for n in $(seq 140 190); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display" >&2; exit 1; }
Xvfb "$display" -noreset -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
trayer --edge bottom --align right --widthtype request --height 32 >"$work/trayer.log" 2>&1 &
trayer_pid=$!
for _ in $(seq 100); do xwininfo -root -tree 2>/dev/null | grep -q '"panel"' && break; sleep 0.05; done
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i </dev/null >/dev/null 2>&1
wineserver -p </dev/null >/dev/null 2>&1 || true

mkdir "$work/app"
cp "$plaudex" "$work/app/plaudex.exe"
cp "$bare" "$work/app/bare.exe"

docked_icons() {
  local w n=0
  for w in $(xdotool search --onlyvisible --classname '^explorer.exe$' 2>/dev/null); do
    xprop -id "$w" _XEMBED_INFO 2>/dev/null | grep -q '=' && n=$((n + 1))
  done
  echo "$n"
}

declare -A ms rss
measure() {  # name
  local before start now pid
  before=$(docked_icons)
  start=$(date +%s%N)
  (cd "$work/app" && exec wine "$1.exe") </dev/null >/dev/null 2>&1 &
  started+=($!)
  until [ "$(docked_icons)" -gt "$before" ]; do
    now=$(date +%s%N)
    [ $(((now - start) / 1000000000)) -lt 60 ] || { echo "$1 did not dock" >&2; exit 1; }
    sleep 0.01
  done
  now=$(date +%s%N)
  ms[$1]+="$(((now - start) / 1000000)) "
  sleep 1
  pid=$(pgrep -f "$work/app/$1.exe|^$1.exe|[\\\\]$1.exe" | head -1 || true)
  [ -n "$pid" ] || pid=$(pgrep -n -f "$1.exe")
  rss[$1]+="$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status") "
  # WM_CLOSE, as Windows' taskkill sends it: both end and take their icons away.
  wine taskkill /IM "$1.exe" </dev/null >/dev/null 2>&1 || true
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null || true
  for _ in $(seq 100); do
    [ "$(docked_icons)" -le "$before" ] && break
    sleep 0.05
  done
}
median() {
  tr ' ' '\n' | grep . | sort -g | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; print m}'
}

measure bare >/dev/null; ms[bare]=""; rss[bare]=""
measure plaudex >/dev/null; ms[plaudex]=""; rss[plaudex]=""
for _ in $(seq "$runs"); do
  measure bare
  measure plaudex
done
bm=$(median <<<"${ms[bare]}"); pm=$(median <<<"${ms[plaudex]}")
br=$(median <<<"${rss[bare]}"); pr=$(median <<<"${rss[plaudex]}")
echo "runs: $runs (Wine $(wine --version 2>/dev/null))"
echo "start-up to a docked icon (ms, median): bare $bm  plaudex.exe $pm  ratio $(awk -v a="$pm" -v b="$bm" 'BEGIN {printf "%.2f", a / b}')"
echo "resident memory once idle (KiB, median): bare $br  plaudex.exe $pr  ratio $(awk -v a="$pr" -v b="$br" 'BEGIN {printf "%.2f", a / b}')"
