#!/usr/bin/env bash
# plaudex.exe under Wine at 96, 144 and 192 DPI (Wine's LogPixels), in a prefix of its
# own: the registration form is laid out for the screen's scale (its 600 x 256 layout
# pixels at 96 DPI, the same share of the screen at any scale), and a screenshot of
# each is kept in ARTIFACTS.
#   dpi.sh PLAUDEX_EXE ARTIFACTS
set -euo pipefail
unset WINEPREFIX
# A screen that holds the form at 200 %, as a 192-DPI screen would.
SCREEN_SIZE=2048x1536x24
source "$(dirname "$0")/lib.sh" "$@"

start_desktop
install_app "$WORK/app"

for dpi in 96 144 192; do
  echo "-- $dpi DPI"
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    </dev/null >/dev/null 2>&1 || fail "LogPixels could not be set"
  start_app
  press_icon right
  key r 1
  wait_title "1 : "
  shot "form-${dpi}dpi"
  form=$(window_with_title "1 : ")
  eval "$(xdotool getwindowgeometry --shell "$form")"
  # Wine's X window is the client area (a frame, when drawn, adds a little).
  want_width=$((600 * dpi / 96))
  want_height=$((256 * dpi / 96))
  if [ "$WIDTH" -lt "$want_width" ] || [ "$WIDTH" -gt $((want_width + 24)) ] ||
    [ "$HEIGHT" -lt "$want_height" ] || [ "$HEIGHT" -gt $((want_height + 80)) ]; then
    fail "at $dpi DPI the form is ${WIDTH}x$HEIGHT, not about ${want_width}x$want_height"
  fi
  echo "form ${WIDTH}x$HEIGHT"
  exit_app
done
echo "e2e wine dpi: ok"
