#!/usr/bin/env bash
# A StatusNotifierItem host on X11 without an XEmbed tray, started 3 s after the
# program as in an autostart race: the program shows its window until the watcher
# comes, then registers its item and the window goes. The host's Activate and
# ContextMenu open the menus beside the point the host gives, and the item's own menu
# is the management menu for hosts that draw it; a second Activate with
# the menu open only closes it; a count and Exit chosen there reach the INI file.
source "$(dirname "$0")/lib.sh" "$@"

T="2006/08/18 09:05:03"
start_desktop without-tray
start_bus
write_ini "[plaudex]\r\nPlaudex00=Run\r\n[Run]\r\nPoint=5\r\nCycle=0\r\n"
launch_app
wait_title "Plaudexカウンタ"
sleep 3
start_watcher
wait_until 10 sni_registered || fail "the item did not register with the watcher that came"
wait_until 5 bash -c "! xdotool search --onlyvisible --name '^Plaudexカウンタ$'" ||
  fail "the window stayed after the item registered"
grep -q "the icon is on the StatusNotifierItem host" "$WORK/app.log" ||
  fail "stderr does not say that the StatusNotifierItem host is used"

# What a host reads to draw the item.
sni_property Title | grep >/dev/null 'string "Plaudexカウンタ"' || fail "wrong Title"
sni_property Status | grep >/dev/null 'string "Active"' || fail "wrong Status"
sni_property ItemIsMenu | grep >/dev/null 'boolean false' || fail "wrong ItemIsMenu"
sni_property IconPixmap | grep >/dev/null 'array of bytes' || fail "no IconPixmap"
sni_property Menu | grep >/dev/null 'object path "/MenuBar"' || fail "no menu for hosts that draw it"

# A host that draws the item's menu on a right press (XFCE, LXQt) shows the management
# menu; an option toggled there reaches the INI file.
sni_choose "オプション(O)" "クリックの履歴をログに残す(L)" >"$WORK/menu.txt"
head -1 "$WORK/menu.txt" | grep -q "終了(X)" || fail "the item's menu is not the management menu"
wait_until 5 grep -q "ClickHistory=1" "$INI" || fail "the option chosen in the host's menu was not saved"

# The host's point: the icon's place on a bottom panel.
px=900
py=750
point="$px $py 1 1"
sni_call Activate $px $py
wait_until 5 has_top_windows 1 || fail "Activate opened no menu"
shot 01-activate-count-menu
rects_overlap "$point" "$(window_rect "$(open_menu)")" && fail "the menu covers the host's point"
read -r mx my mw mh <<<"$(window_rect "$(open_menu)")"
[ $((my + mh)) -le $py ] && [ $((my + mh)) -ge $((py - 2)) ] ||
  fail "the count menu ($mx $my $mw $mh) does not open right above the point"

# A second Activate with the menu open closes it and chooses nothing.
sni_call Activate $px $py
wait_until 5 has_no_top_windows || fail "a second Activate left a menu open"
sleep 0.5
has_no_top_windows || fail "a second Activate opened another menu"

# The middle button opens nothing, as on the icon of a tray.
sni_call SecondaryActivate $px $py
sleep 0.5
has_no_top_windows || fail "SecondaryActivate opened a menu"

sni_call Activate $px $py
wait_until 5 has_top_windows 1 || fail "Activate opened no menu"
key 0
wait_until 5 has_no_top_windows || fail "the count menu did not close"

sni_call ContextMenu $px $py
wait_until 5 has_top_windows 1 || fail "ContextMenu opened no menu"
shot 02-context-menu-management
rects_overlap "$point" "$(window_rect "$(open_menu)")" && fail "the menu covers the host's point"
key x
wait_until 10 bash -c "! kill -0 $APP_PID" || fail "Exit from the host's menu did not end the program"
wait "$APP_PID" || fail "the program ended with an error"
APP_PID=""
expect_line "$INI" "NowPoint=5"
expect_line "$INI" "AllClickCounter=1"
expect_line "$INI" "ExeCounter=1"
expect_line "$INI" "LastExitDateTime=$T"
echo "e2e StatusNotifierItem host: ok"
