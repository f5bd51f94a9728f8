#!/usr/bin/env bash
# A second press on the icon while its menu is open closes the menu and chooses
# nothing, with the tray at the edge TRAY_EDGE names; the menus open beside the icon.
# Also: Alt+O on the form takes the number still being typed.
source "$(dirname "$0")/lib.sh" "$@"

start_desktop
write_ini "[plaudex]\r\nPlaudex00=Run\r\nClickHistory=1\r\n[Run]\r\nPoint=5\r\nNowPoint=0\r\n"
start_app
icon=$(window_rect "$(icon_window)")

for button in left right; do
  press_icon $button
  menu=$(window_rect "$(open_menu)")
  shot "01-$button-menu-$TRAY_EDGE"
  rects_overlap "$icon" "$menu" && fail "the $button menu ($menu) covers the icon ($icon)"
  # The second press, on the icon's middle.
  read -r x y w h <<<"$icon"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  sleep 0.7
  has_no_top_windows || fail "a menu is open after the second press on the icon"
done

# The swap item opens the other menu beside the icon too.
press_icon left
key r
menu=$(window_rect "$(open_menu)")
rects_overlap "$icon" "$menu" && fail "the swapped-to menu ($menu) covers the icon ($icon)"
key Escape
wait_until 5 has_no_top_windows || fail "the menu did not close"
[ -e "$LOG" ] && fail "something was counted: $(iconv -f CP932 -t UTF-8 "$LOG")"

# Alt+O while the points are still being typed: the typed number is stored.
press_icon right
key r 1
wait_title "1 : "
type_text "Walk"
key Tab ctrl+a 7 alt+o
wait_until 5 has_no_top_windows || fail "OK did not hide the form"
exit_app
expect_line "$INI" "NowPoint=0"
expect_line "$INI" "Point=7"
echo "e2e second press ($TRAY_EDGE): ok"
