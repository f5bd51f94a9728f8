#!/usr/bin/env bash
# Makes the README's pictures, docs/screenshots/*.png, from end-to-end runs of the
# real program, so they always show what it does: the English user's day of
# tests/e2e/english_day.sh (count menu beside the tray icon, management menu, form,
# goal question), the count menu of a Japanese system, reminders on dunst and on Plasma in
# both languages, what the icon shows on XFCE's light and dark panels, and the English
# history report of the test data as Chromium renders it.
#   scripts/screenshots.sh [BUILD_DIR]    (default: build, configured already)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target plaudex >/dev/null
bin=$(readlink -f "$build/src/app/plaudex")
out=docs/screenshots
work=$(mktemp -d /tmp/plaudex-shots-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

bash tests/e2e/english_day.sh "$bin" "$work/en" >/dev/null
for name in count-menu management-menu form goal-box; do
  cp "$work/en/$name.png" "$out/$name-en.png"
done

# The count menu of a Japanese system, with the same two actions registered.
bash -s "$bin" "$work/ja" <<'SCENARIO' >/dev/null
source tests/e2e/lib.sh "$@"
write_ini "[plaudex]\r\nPlaudex00=散歩\r\nPlaudex01=読書\r\n\
[散歩]\r\nPoint=5\r\nGoal=50\r\n[読書]\r\nPoint=2\r\nGoal=20\r\n"
start_desktop
start_app
press_icon left
read -r mx my mw mh <<<"$(window_rect "$(open_menu)")"
read -r ix iy iw ih <<<"$(window_rect "$(icon_window)")"
x0=$(( (mx < ix ? mx : ix) - 24 )); y0=$(( (my < iy ? my : iy) - 24 ))
x1=$(( (mx + mw > ix + iw ? mx + mw : ix + iw) + 24 ))
y1=$(( (my + mh > iy + ih ? my + mh : iy + ih) + 24 ))
[ $x0 -lt 0 ] && x0=0
[ $y0 -lt 0 ] && y0=0
import -window root -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage "$ARTIFACTS/count-menu.png"
key Escape
exit_app
SCENARIO
cp "$work/ja/count-menu.png" "$out/count-menu-ja.png"

# Reminders at their time, as dunst draws them in the end-to-end test, in English and
# in Japanese; and one as Plasma's notification popup shows it, in both.
REMINDERS_LANGUAGE=en bash tests/e2e/reminders.sh "$bin" "$work/reminders" >/dev/null
cp "$work/reminders/notices.png" "$out/notices-en.png"
REMINDERS_LANGUAGE=ja bash tests/e2e/reminders.sh "$bin" "$work/reminders-ja" >/dev/null
cp "$work/reminders-ja/notices.png" "$out/notices-ja.png"
bash tests/e2e/panels/plasma.sh "$bin" "$work/plasma" >/dev/null
for language in ja en; do
  cp "$work/plasma/plasma-notice-$language.png" "$out/plasma-notice-$language.png"
done

# What the icon shows over its mark, on XFCE's panel in a light and a dark theme.
bash tests/e2e/panels/xfce_icon_face.sh "$bin" "$work/icon-face" >/dev/null
for theme in light dark; do
  cp "$work/icon-face/icon-face-$theme.png" "$out/icon-face-$theme.png"
done

# The history report in English: the test data's log, on the day its figures are for.
mkdir -p "$work/report"
cp "$bin" "$(dirname "$bin")/plaudex-cli.so" "$work/report/"
cp tests/data/report_golden.log "$work/report/plaudex.log"
cp tests/data/report_golden.ini "$work/report/plaudex.ini"
page=$(env -u DISPLAY -u WAYLAND_DISPLAY LANGUAGE=en TZ=UTC faketime '2024-03-05 12:00:00' \
  "$work/report/plaudex" --report)
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
  --user-data-dir="$work/profile" --hide-scrollbars --window-size=1000,1300 \
  --screenshot="$out/report-en.png" "file://$page" >/dev/null 2>&1
[ -s "$out/report-en.png" ] || { echo "no report screenshot" >&2; exit 1; }
ls "$out"
