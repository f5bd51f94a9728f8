#!/usr/bin/env bash
# A screen reader's view of the registration form and the two menus, read through the
# AT-SPI bus as Orca reads it, in Japanese and in English: every field names what it
# holds, the labels name their fields, the choices are radio buttons of their group,
# nothing hidden is exposed, and menu items are their captions without the marker.
source "$(dirname "$0")/lib.sh" "$@"
READER=$(dirname "$0")/atspi_reader.py

start_desktop
start_bus
# Qt exposes its widgets on the accessibility bus only while a reader runs, or when
# told to; the bus itself is started on demand by our session bus.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
write_ini "[plaudex]\r\nPlaudex00=散歩\r\n[散歩]\r\nPoint=5\r\nGoal=10\r\nNowPoint=3\r\nCycle=24\r\n\
CyclePattern=1\r\nEqual=1\r\n"

for language in ja en; do
  export LANGUAGE=$language
  start_app

  press_icon right
  key r 0                    # Register, edit, delete > slot 0
  wait_title "0 : 散歩"
  shot "form-$language"
  /usr/bin/python3 "$READER" form "0 : 散歩" "$language" >"$ARTIFACTS/form-$language.txt" ||
    fail "the form in $language: $(cat "$ARTIFACTS/form-$language.txt")"
  key alt+c                  # Cancel
  wait_until 5 has_no_top_windows || fail "Cancel did not hide the form"

  press_icon left
  /usr/bin/python3 "$READER" menu "$language" count >"$ARTIFACTS/count-menu-$language.txt" ||
    fail "the count menu in $language"
  key Escape
  wait_until 5 has_no_top_windows || fail "Escape did not close the count menu"

  press_icon right
  /usr/bin/python3 "$READER" menu "$language" management \
    >"$ARTIFACTS/management-menu-$language.txt" || fail "the management menu in $language"
  key Escape
  wait_until 5 has_no_top_windows || fail "Escape did not close the management menu"

  exit_app
done
echo "e2e accessibility: ok"
