#!/usr/bin/env bash
# Runs a command on a private Xvfb of its own: Windows programs under Wine need a
# display to make any window, even one that is never shown.
#   on_xvfb.sh COMMAND [ARGS...]
set -euo pipefail
# Wine's desktop process (explorer.exe) lives as long as the prefix's wineserver and
# keeps to the display it first saw: a server left running by earlier steps, perhaps
# with no display at all, is ended first, and ours when the command is done, so that
# the next test's Wine starts on its own display.
end_wine() { command -v wineserver >/dev/null && wineserver -k >/dev/null 2>&1 || true; }
end_wine
n=150
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
Xvfb ":$n" -noreset -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'end_wine; kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X$n" ] && break
  sleep 0.1
done
DISPLAY=:$n "$@"
