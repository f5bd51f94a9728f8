#!/usr/bin/env bash
# What the icon shows over its mark (IconShows), on xfce4-panel 4.18 with a light and a
# dark GTK theme, its tray icons at 16 and at 22 px: the number of what is still open
# today, which falls when an action is counted, and the bar to the next reward, each
# chosen in the panel's own copy of the management menu. The pictures of the icon on
# both panels are kept (icon-face-light.png, icon-face-dark.png) for the README.
source "$(dirname "$0")/lib.sh" "$@"

mkdir -p "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
PANEL_XML=$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml
PANEL_STRIP="0 728 1024 768"
PANEL_PID=""
# The tray's icons 16 px large, at first.
sed 's|<property name="plugin-2" type="string" value="systray"/>|\
<property name="plugin-2" type="string" value="systray">\
<property name="icon-size" type="int" value="16"/>\
<property name="square-icons" type="bool" value="false"/></property>|' \
  "$PANELS_DIR/xfce4-panel.xml" >"$PANEL_XML"
# start_panel THEME: the panel along the bottom in that GTK theme (the one before goes).
start_panel() {
  if [ -n "$PANEL_PID" ]; then
    kill "$PANEL_PID"
    wait "$PANEL_PID" 2>/dev/null || true
  fi
  GTK_THEME=$1 xfce4-panel >>"$WORK/panel.log" 2>&1 &
  PANEL_PID=$!
  # Once the program runs, its icon comes to the new panel.
  [ -z "$APP_PID" ] || wait_icon_x11 20
}
# icon_size PIXELS: the tray's icons that large, as its settings dialog would set them.
icon_size() {
  xfconf-query -c xfce4-panel -p /plugins/plugin-2/icon-size -s "$1" ||
    fail "could not set the tray's icon size"
  sleep 1
  wait_icon_x11
}

# NAME.png: the icon as the panel draws it and the panel around it (32 px high, along
# the bottom), which the checks read and the pictures show.
icon_shot() {
  local x y w h
  # The pointer rests elsewhere, so that the panel shows no hover over the icon.
  xdotool mousemove 10 10
  sleep 0.5
  read -r x y w h <<<"$(find_icon_x11)" || fail "the icon went away"
  import -window root -crop "$((w + 24))x32+$((x - 12))+736" +repage "$WORK/$1.png"
  cp "$WORK/$1.png" "$ARTIFACTS/$1.png"
}

# pixels_like PNG AWK_TEST: how many pixels of the picture pass the test on r, g, b.
pixels_like() {
  convert "$1" txt:- | awk -F'[ ,:()]+' "NR > 1 && ($2) { n++ } END { print n + 0 }"
}
green_bar() { [ "$(pixels_like "$WORK/$1.png" '$4 > 160 && $3 < 120 && $5 < 140')" -ge "$2" ]; }

# choose_icon_shows KEY: the management menu's options, "Show on the icon", then KEY.
choose_icon_shows() {
  press_icon_x11 right
  key o
  key i
  key "$1"
  wait_until 5 has_no_top_windows || fail "the menu stayed open after choosing"
}

# Walk and Read, no cycle, neither counted: two still open today.
write_ini "[plaudex]\r\nPlaudex00=Walk\r\nPlaudex01=Read\r\n\
[Walk]\r\nPoint=10\r\nGoal=100\r\nNowPoint=40\r\nCycle=0\r\n\
[Read]\r\nPoint=1\r\nGoal=10\r\nNowPoint=3\r\nCycle=0\r\n"
start_desktop without-tray
start_watched_bus
xfwm4 >"$WORK/wm.log" 2>&1 &
start_panel Adwaita
launch_app
wait_icon_x11
icon_shot light-16-bare
has_disc light-16-bare && fail "the bare mark carries a disc"

choose_icon_shows t
wait_until 5 ini_value_is IconShows 1 || fail "choosing what is still open today was not kept"
sleep 1
icon_shot light-16-open-2
has_disc light-16-open-2 || fail "no number on the icon on the light panel"
# A count from the count menu: one open now, and the icon says so.
press_icon_x11 left
key 0
wait_until 5 grep -q "NowPoint=50" "$INI" || fail "the digit in the count menu did not count"
sleep 1
icon_shot light-16-open-1
pictures_differ light-16-open-2 light-16-open-1 || fail "the number did not follow the count"

choose_icon_shows p
wait_until 5 ini_value_is IconShows 2 || fail "choosing the progress was not kept"
sleep 1
icon_shot light-16-progress
green_bar light-16-progress 3 || fail "no bar on the icon on the light panel"
icon_size 22
icon_shot light-22-progress
green_bar light-22-progress 5 || fail "no bar on the 22 px icon"
choose_icon_shows t
sleep 1
icon_shot light-22-open-1
has_disc light-22-open-1 || fail "no number on the 22 px icon"

start_panel Adwaita:dark
icon_shot dark-22-open-1
pictures_differ light-22-open-1 dark-22-open-1 || fail "the panel is no darker"
choose_icon_shows p
sleep 1
icon_shot dark-22-progress
green_bar dark-22-progress 5 || fail "no bar on the icon on the dark panel"
icon_size 16
icon_shot dark-16-progress
choose_icon_shows t
sleep 1
icon_shot dark-16-open-1
pictures_differ dark-16-progress dark-16-open-1 || fail "the icon did not follow the choice"
choose_icon_shows n
wait_until 5 ini_value_is IconShows 0 || fail "choosing nothing was not kept"
sleep 1
icon_shot dark-16-bare
pictures_differ dark-16-open-1 dark-16-bare || fail "the number stayed after choosing nothing"

# The pictures for the README: each panel's icons, eight times as large, side by side.
for theme in light dark; do
  shots=()
  for name in 16-open-1 22-open-1 16-progress 22-progress; do
    convert "$WORK/$theme-$name.png" -filter point -resize 800% "$WORK/big-$theme-$name.png"
    shots+=("$WORK/big-$theme-$name.png")
  done
  convert "${shots[@]}" +append "$ARTIFACTS/icon-face-$theme.png"
done

# The panel drew the faces by name from the program's own theme folder, which goes
# with the program.
compgen -G "$RUNTIME_DIR/plaudex-icons-*/hicolor/16x16/apps/plaudex-*.png" >/dev/null ||
  fail "no pictures of the faces in the runtime folder"
press_icon_x11 right
key x
program_ended
compgen -G "$RUNTIME_DIR/plaudex-icons-*" >/dev/null && fail "the faces' folder stayed after Exit"
echo "e2e xfce4-panel icon face: ok"
