#!/usr/bin/env bash
# The installed program as an ordinary user runs it: the desktop harness of the
# end-to-end tests (Xvfb, trayer, xdotool), with the program started from where it was
# installed, under an unprivileged account with a home folder of its own. Run as root.
#
# Sourced with: the installed executable, an artifacts folder.
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh" "$@"

APP_ID=io.github.plaudex.Plaudex
TEST_USER=plaudex-ci
id -u "$TEST_USER" >/dev/null 2>&1 ||
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$TEST_USER"
TEST_UID=$(id -u "$TEST_USER")
TEST_GID=$(id -g "$TEST_USER")

# The user reaches its home and runtime folders under our temporary folder.
chmod 755 "$WORK"
USER_HOME=$WORK/home
USER_RUNTIME=$WORK/user-runtime
mkdir -p "$USER_HOME" "$USER_RUNTIME"
chmod 700 "$USER_RUNTIME"
chown "$TEST_UID:$TEST_GID" "$USER_HOME" "$USER_RUNTIME"
USER_INI=$USER_HOME/.config/plaudex/plaudex.ini
USER_AUTOSTART=$USER_HOME/.config/autostart/$APP_ID.desktop
OPENED=$USER_HOME/opened

# as_user COMMAND...: runs COMMAND as the test user in its session's environment. setpriv
# and env exec in place, so a background job's pid is the command's own.
as_user() {
  setpriv --reuid="$TEST_UID" --regid="$TEST_GID" --init-groups \
    env -i HOME="$USER_HOME" PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="$DISPLAY" \
    XDG_RUNTIME_DIR="$USER_RUNTIME" LANG=C.UTF-8 LANGUAGE=ja "$@"
}

# The user's default program for text files records what it was asked to open, so we
# see what Help handed to the desktop: the same path a text editor would get.
install_open_recorder() {
  as_user mkdir -p "$USER_HOME/.local/share/applications" "$USER_HOME/bin"
  cat >"$USER_HOME/bin/record-open" <<'SCRIPT'
#!/bin/sh
printf '%s\n' "$@" >>"$HOME/opened"
SCRIPT
  chmod 755 "$USER_HOME/bin/record-open"
  cat >"$USER_HOME/.local/share/applications/record-open.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Record open
Exec=$USER_HOME/bin/record-open %f
MimeType=text/plain;
NoDisplay=true
DESKTOP
  chown -R "$TEST_UID:$TEST_GID" "$USER_HOME"
  as_user xdg-mime default record-open.desktop text/plain
}

# Starts the installed program as the user and waits for its tray icon.
start_user_app() {
  as_user "$PLAUDEX_BIN" >>"$WORK/app.log" 2>&1 &
  APP_PID=$!
  wait_until 15 icon_window || fail "no tray icon appeared"
}

# Writes the user's INI (UTF-8 text, stored as CP932) before a run.
write_user_ini() {
  as_user mkdir -p "$(dirname "$USER_INI")"
  printf '%b' "$1" | iconv -f UTF-8 -t CP932 >"$USER_INI"
  chown "$TEST_UID:$TEST_GID" "$USER_INI"
}

# The scenario both kinds of install must pass. $1: where Help must find the help text.
run_installed_scenario() {
  local help=$1
  start_desktop
  install_open_recorder
  write_user_ini "[plaudex]\r\nPlaudex00=Run\r\n[Run]\r\nPoint=5\r\nCycle=0\r\n"
  start_user_app
  shot 01-installed-icon
  # The command line as installed loads no GUI library, asking the running copy; the tray
  # it started runs the module from the install tree's lib/plaudex/.
  cp "$(dirname "${BASH_SOURCE[0]}")/../command_line/loads_no_gui.sh" "$WORK/"
  as_user bash "$WORK/loads_no_gui.sh" "$PLAUDEX_BIN" --status --json ||
    fail "the installed command line loaded a GUI library"
  local tray running=""
  tray=$(readlink -f "$(dirname "$PLAUDEX_BIN")/../lib/plaudex/plaudex-tray.so")
  for pid in $(pgrep -u "$TEST_UID"); do
    grep -qF " $tray" "/proc/$pid/maps" 2>/dev/null && running=$pid
  done
  [ -n "$running" ] || fail "no process of the user runs $tray"

  press_icon left
  shot 02-count-menu
  key 0
  wait_until 5 has_no_top_windows || fail "the count menu did not close"

  # Help hands the installed help text to the user's default program.
  press_icon right
  key h
  wait_until 10 test -s "$OPENED" || fail "Help opened nothing"
  [ "$(cat "$OPENED")" = "$help" ] || fail "Help opened '$(cat "$OPENED")', not '$help'"

  # The login entry comes and goes with the option. The program is named plainly only
  # when the user's PATH finds this very program (the package); a prefix that no
  # search finds is named by its absolute path, or nothing would start at login.
  local exec=$PLAUDEX_BIN
  if [ "$(as_user sh -c 'command -v plaudex' || true)" -ef "$PLAUDEX_BIN" ]; then
    exec=plaudex
  fi
  press_icon right
  key o a
  wait_until 5 test -f "$USER_AUTOSTART" || fail "no autostart entry at $USER_AUTOSTART"
  grep -qxF "Exec=$exec" "$USER_AUTOSTART" || fail "autostart entry: $(cat "$USER_AUTOSTART")"
  desktop-file-validate "$USER_AUTOSTART" || fail "the autostart entry does not validate"
  press_icon right
  key o
  shot 03-autostart-checked
  key Escape Escape
  wait_until 5 has_no_top_windows || fail "the options menu did not close"
  press_icon right
  key o a
  wait_until 5 bash -c "! test -e '$USER_AUTOSTART'" || fail "the autostart entry stayed"

  exit_app
  expect_line "$USER_INI" "ExeCounter=1"
  expect_line "$USER_INI" "AllClickCounter=1"
  expect_line "$USER_INI" "NowPoint=5"
  [ "$(stat -c %u "$USER_INI")" = "$TEST_UID" ] || fail "the INI is not the user's"
  [ ! -e "$(dirname "$PLAUDEX_BIN")/plaudex.ini" ] || fail "an INI appeared beside the program"
  # Nothing of the INI (the toggle is no setting).
  if iconv -f CP932 -t UTF-8 <"$USER_INI" | grep -qi autostart; then
    fail "the autostart toggle wrote to the INI"
  fi
}
