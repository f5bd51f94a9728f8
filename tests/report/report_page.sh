#!/usr/bin/env bash
# The report of the golden log as a browser shows it: headless Chromium renders the
# page, the figures are read from its DOM, and a screenshot is kept to look at.
# usage: report_page.sh PLAUDEX ARTIFACTS
set -euo pipefail
# The texts checked here are the Japanese ones.
export LANGUAGE=ja
data="$(cd "$(dirname "$0")/../data" && pwd)"
artifacts="$2"
mkdir -p "$artifacts"
work=$(mktemp -d /tmp/plaudex-page-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$1" "$(dirname "$1")/plaudex-cli.so" "$work/"
cp "$data/report_golden.log" "$work/plaudex.log"
cp "$data/report_golden.ini" "$work/plaudex.ini"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The golden figures are those of 2024/03/05.
page=$(env -u DISPLAY -u WAYLAND_DISPLAY TZ=UTC faketime '2024-03-05 12:00:00' \
  "$work/plaudex" --report)
[ "$page" = "$work/plaudex-report.html" ] || fail "path: $page"

chrome() {
  chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$(mktemp -d "$work/profile-XXXXXX")" "$@" 2>>"$artifacts/chromium.log"
}
chrome --dump-dom "file://$page" >"$artifacts/report-dom.html"
for figure in \
  '<span id="log-first">2023/12/29</span>' '<span id="log-last">2024/03/05</span>' \
  '<span id="log-lines">19</span>' '<span id="log-skipped">4</span>' \
  '<span id="a0-name">ランニング</span>' \
  '<td id="a0-total-counts">7</td>' '<td id="a0-total-points">35</td>' \
  '<td id="a0-today-counts">1</td>' '<td id="a0-week-counts">2</td>' \
  '<td id="a0-month-counts">4</td>' '<td id="a0-month-points">20</td>' \
  '<dd id="a0-current-streak">3日（2024/03/03〜2024/03/05）</dd>' \
  '<dd id="a0-best-streak">4日（2024/02/27〜2024/03/01）</dd>' \
  '<dd id="a0-goals">1回</dd>' '<dd id="a0-last-count">2024/03/05 07:00:00</dd>' \
  '<span id="a1-name">読書</span>' '<td id="a1-total-counts">4</td>' \
  '<dd id="a1-best-streak">4日（2023/12/30〜2024/01/02）</dd>' '<dd id="a1-goals">1回</dd>' \
  '<span id="a2-name">腕立て</span>' '<span id="a3-name">貯金</span>' \
  '<td id="a3-total-points">10</td>'; do
  grep -qF "$figure" "$artifacts/report-dom.html" || fail "not in the DOM: $figure"
done
# The chart is drawn: 90 day bars per action, the 7 x 24 grid.
bars=$(grep -o '<rect class="bar"' "$artifacts/report-dom.html" | wc -l)
[ "$bars" = 360 ] || fail "bars: $bars"

chrome --window-size=1000,1600 --screenshot="$artifacts/report.png" "file://$page" >/dev/null
[ -s "$artifacts/report.png" ] || fail "no screenshot"
echo "report page ok; screenshot: $artifacts/report.png"
