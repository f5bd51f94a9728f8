#!/usr/bin/env bash
# Start-up to a ready tray icon, and resident memory once idle, of plaudex against a
# bare Qt tray program, measured in one run under one X server and one tray.
#
#   bench/startup/measure.sh [-n RUNS] [-b BUILD_DIR] [--bare-only] [--icon-shows N]
#
# Each run starts the program, waits until its icon window sits viewable inside the
# tray (plaudex_tray_ready watches the X window tree, so neither program has to
# cooperate), waits 1 s, reads VmRSS and ends the program with SIGTERM. The two
# programs take turns, after one untimed warm-up each, from copies in one temporary
# folder (plaudex in portable mode: its INI lives there too). Prints the medians and
# plaudex / bare ratios. With --icon-shows N, plaudex starts with two actions and IconShows=N
# (1: what is still open today, 2: the progress), drawing its face onto the icon.
# Reports only; never fails on the figures.
set -euo pipefail

runs=15
build=build
bare_only=0
icon_shows=""
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs="$2"; shift 2 ;;
    -b) build="$2"; shift 2 ;;
    --bare-only) bare_only=1; shift ;;
    --icon-shows) icon_shows="$2"; shift 2 ;;
    *) echo "usage: $0 [-n RUNS] [-b BUILD_DIR] [--bare-only] [--icon-shows N]" >&2; exit 2 ;;
  esac
done

root="$(cd "$(dirname "$0")/../.." && pwd)"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
ready="$build/bench/startup/plaudex_tray_ready"
bare="$build/bench/bare_tray/plaudex_bare_tray"
plaudex="$build/src/app/plaudex"
for f in "$ready" "$bare"; do
  [ -x "$f" ] || { echo "missing $f (build the bench targets first)" >&2; exit 1; }
done
if [ "$bare_only" = 0 ] && [ ! -x "$plaudex" ]; then
  echo "no $plaudex yet: measuring the bare program only" >&2
  bare_only=1
fi

work="$(mktemp -d)"
xvfb_pid=""
trayer_pid=""
cleanup() {
  [ -n "$trayer_pid" ] && kill "$trayer_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own, so nothing else on it disturbs the timing.
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display" >&2; exit 1; }
Xvfb "$display" -noreset -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
trayer --edge top --align right --widthtype request --height 24 >"$work/trayer.log" 2>&1 &
trayer_pid=$!
for _ in $(seq 100); do xwininfo -root -tree 2>/dev/null | grep -q '"panel"' && break; sleep 0.05; done

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" XDG_STATE_HOME="$work/state"
cp "$bare" "$work/bare"
[ "$bare_only" = 1 ] || cp "$plaudex" "$(dirname "$plaudex")"/plaudex-{cli,tray}.so "$work/"
if [ -n "$icon_shows" ]; then
  printf '[plaudex]\r\nPlaudex00=Walk\r\nPlaudex01=Read\r\nIconShows=%s\r\n[Walk]\r\nPoint=5\r\n[Read]\r\nPoint=1\r\nNowPoint=3\r\n' \
    "$icon_shows" >"$work/plaudex.ini"
fi

declare -A ms rss
measure() {  # name
  local out
  out="$("$ready" -- "$work/$1" 2>>"$work/errors.log")" || { echo "run of $1 failed:" >&2; cat "$work/errors.log" >&2; exit 1; }
  ms[$1]+="$(sed -n 's/.*ready_ms=\([0-9.]*\).*/\1/p' <<<"$out") "
  rss[$1]+="$(sed -n 's/.*rss_kb=\([0-9]*\).*/\1/p' <<<"$out") "
}
median() {  # [printf format]
  tr ' ' '\n' | grep . | sort -g |
    awk -v f="${1:-%.1f}" '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf f, m}'
}

programs=(bare)
[ "$bare_only" = 1 ] || programs+=(plaudex)
for p in "${programs[@]}"; do "$ready" -- "$work/$p" >/dev/null 2>>"$work/errors.log"; done  # warm-up
for _ in $(seq "$runs"); do
  for p in "${programs[@]}"; do measure "$p"; done
done

echo "runs: $runs each, display $display, $(nproc) cores"
printf '%-8s %14s %12s\n' program "ready (ms)" "RSS (kB)"
for p in "${programs[@]}"; do
  printf '%-8s %14s %12s\n' "$p" "$(median <<<"${ms[$p]}")" "$(median %d <<<"${rss[$p]}")"
done
if [ "$bare_only" = 0 ]; then
  awk -v a="$(median <<<"${ms[plaudex]}")" -v b="$(median <<<"${ms[bare]}")" \
      -v c="$(median <<<"${rss[plaudex]}")" -v d="$(median <<<"${rss[bare]}")" \
      'BEGIN { printf "ratio    start-up %.2fx   memory %.2fx   (goal: within 1.05x)\n", a/b, c/d }'
fi
