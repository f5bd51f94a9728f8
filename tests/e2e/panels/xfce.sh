#!/usr/bin/env bash
# xfce4-panel 4.18 with its status tray, under xfwm4 on Xvfb: the common steps of a
# desktop panel on X11 (x11_panel_steps.sh).
source "$(dirname "$0")/lib.sh" "$@"

mkdir -p "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
cp "$PANELS_DIR/xfce4-panel.xml" "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/"
# The panel along the bottom of the 1024x768 screen.
PANEL_STRIP="0 728 1024 768"
PANEL_PID=""
start_panel() {
  xfce4-panel >>"$WORK/panel.log" 2>&1 &
  PANEL_PID=$!
}

start_desktop without-tray
start_watched_bus
xfwm4 >"$WORK/wm.log" 2>&1 &
source "$PANELS_DIR/x11_panel_steps.sh"
echo "e2e xfce4-panel: ok"
