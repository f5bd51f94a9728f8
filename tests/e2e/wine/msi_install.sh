#!/usr/bin/env bash
# The Windows installer under Wine's msiexec, in a Wine prefix of its own (an install
# must not leak into other tests): a quiet per-user install puts the program, its
# Start menu shortcut and its PATH entry in place; the installed program docks, counts
# and exits with its INI and log in %APPDATA%\plaudex; a newer package built here
# replaces it in place and keeps the data; an older one is refused; uninstalling
# removes the program, the shortcut, the PATH entry and the start-at-login value, and
# keeps the INI and log.
#   msi_install.sh BUILD_DIR ARTIFACTS
set -euo pipefail
BUILD=$(readlink -f "$1")
unset WINEPREFIX
source "$(dirname "$0")/lib.sh" "$BUILD/src/app/plaudex.exe" "$2"
cd "$(dirname "$0")/../../.."

start_desktop

msi_v1=$WORK/plaudex-1.msi
msi_v2=$WORK/plaudex-2.msi
bash scripts/make-msi.sh "$BUILD" "$msi_v1" 1.1.0 >/dev/null
bash scripts/make-msi.sh "$BUILD" "$msi_v2" 1.1.1 >/dev/null

win() { wine "$@" </dev/null 2>/dev/null | tr -d '\r'; }
unix_path() { winepath -u "$1" 2>/dev/null; }
msiexec() { wine msiexec "$@" </dev/null >/dev/null 2>&1; }
user_path() { win reg query 'HKCU\Environment' /v PATH | sed -n 's/^ *PATH *REG[_A-Z]* *//p'; }
installed_version() {
  win reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s |
    awk '/^HKEY/ {key=$0} /DisplayName +REG_SZ +Plaudex$/ {found[key]=1}
         /DisplayVersion/ {version[key]=$3}
         END {for (k in found) print version[k]}'
}

local_app_data=$(win cmd /c echo %LOCALAPPDATA%)
app_data=$(win cmd /c echo %APPDATA%)
start_menu=$(unix_path "$app_data\\Microsoft\\Windows\\Start Menu\\Programs")
INSTALL_WIN="$local_app_data\\Programs\\plaudex"
INSTALL=$(unix_path "$INSTALL_WIN")
DATA=$(unix_path "$app_data\\plaudex")

echo "-- install"
msiexec /i "$(winepath -w "$msi_v1")" /qn || fail "msiexec /i did not install"
for f in plaudex.exe plaudex11a.txt LICENSE plaudex-installed.txt; do
  [ -f "$INSTALL/$f" ] || fail "$f was not installed"
done
[ -f "$start_menu/Plaudex.lnk" ] || fail "no Start menu shortcut"
# The shortcut names the installed executable (its link info holds the path).
link=$(strings "$start_menu/Plaudex.lnk"; strings -el "$start_menu/Plaudex.lnk")
grep -qiF "$INSTALL_WIN\\plaudex.exe" <<<"$link" || fail "the shortcut does not point at $INSTALL_WIN\\plaudex.exe"
tr ';' '\n' <<<"$(user_path)" | grep -qixF -e "$INSTALL_WIN" -e "$INSTALL_WIN\\" ||
  fail "the user's PATH does not hold the install folder: $(user_path)"
[ "$(installed_version)" = 1.1.0 ] || fail "Apps does not list Plaudex 1.1.0: $(installed_version)"
apps=$(win reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s)
grep -q 'Publisher *REG_SZ *plaudex developers$' <<<"$apps" || fail "Apps names no publisher"
grep -q 'HelpLink *REG_SZ *https://.*#readme$' <<<"$apps" || fail "Apps has no help link"
# Wine does not set a shortcut's properties; the package must still carry its ID.
grep -qF 'PlaudexShortcut.{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3} 5.io.github.plaudex.Plaudex' \
  <<<"$(msiinfo export "$msi_v1" MsiShortcutProperty | tr '\t' '.')" ||
  fail "the shortcut carries no AppUserModelID"

echo "-- the installed program keeps its files in %APPDATA%\\plaudex"
APP_DIR=$INSTALL
INI=$DATA/plaudex.ini
LOG=$DATA/plaudex.log
mkdir -p "$DATA"
starting_ini() {
  printf '[Walk]\r\nPoint=5\r\nGoal=100\r\nNowPoint=0\r\n[plaudex]\r\nPlaudex00=Walk\r\nClickHistory=1\r\n'
}
starting_ini >"$INI"
start_app
shot 01-installed-icon
press_icon left
key 0
exit_app
grep -q '^NowPoint=5' "$INI" || fail "the count did not reach $INI"
grep -q 'Walk' "$LOG" || fail "the count was not logged in $LOG"
[ ! -e "$INSTALL/plaudex.ini" ] && [ ! -e "$INSTALL/plaudex.log" ] ||
  fail "the installed program wrote beside itself"

echo "-- upgrade in place"
msiexec /i "$(winepath -w "$msi_v2")" /qn || fail "the newer package did not install"
[ "$(installed_version)" = 1.1.1 ] || fail "after the upgrade Apps lists: $(installed_version)"
[ -f "$INSTALL/plaudex.exe" ] || fail "the upgrade lost plaudex.exe"
grep -q '^NowPoint=5' "$INI" || fail "the upgrade lost the INI"

echo "-- downgrade refused"
if msiexec /i "$(winepath -w "$msi_v1")" /qn /l*v "$(winepath -w "$WORK/downgrade.log")"; then
  fail "an older package installed over a newer one"
fi
# Refused by the launch condition that carries the message (Wine's quiet log omits it).
grep -aq 'WIX_DOWNGRADE_DETECTED = {' "$WORK/downgrade.log" ||
  fail "the downgrade was not recognised as one"
grep -qF 'NOT WIX_DOWNGRADE_DETECTED.A newer version of Plaudex is already installed.' \
  <<<"$(msiinfo export "$msi_v1" LaunchCondition | tr '\t' '.')" ||
  fail "a refused downgrade gives no clear message"
[ "$(installed_version)" = 1.1.1 ] || fail "after the refused downgrade Apps lists: $(installed_version)"

echo "-- uninstall"
win reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v io.github.plaudex.Plaudex \
  /t REG_SZ /d "\"$INSTALL_WIN\\plaudex.exe\"" /f >/dev/null
grep -q io.github <<<"$(win reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run')" ||
  fail "the start-at-login value could not be set up"
msiexec /x "$(winepath -w "$msi_v2")" /qn || fail "msiexec /x did not uninstall"
[ ! -e "$INSTALL/plaudex.exe" ] || fail "plaudex.exe is still there"
[ ! -e "$start_menu/Plaudex.lnk" ] || fail "the shortcut is still there"
[ -z "$(installed_version)" ] || fail "Apps still lists Plaudex"
if tr ';' '\n' <<<"$(user_path)" | grep -qiF "$INSTALL_WIN"; then
  fail "the user's PATH still holds the install folder: $(user_path)"
fi
if grep -q io.github <<<"$(win reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run')"; then
  fail "the start-at-login value survived the uninstall"
fi
[ -f "$INI" ] && [ -f "$LOG" ] || fail "the uninstall took the INI or the log"
grep -q '^NowPoint=5' "$INI" || fail "the uninstall changed the INI"
echo "e2e wine msi: ok"
