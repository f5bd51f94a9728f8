#!/usr/bin/env bash
# loads_no_gui.sh PROGRAM ARGS...: runs one call of the command line and fails when the
# dynamic loader brought in any library of a GUI (a toolkit, X, Wayland, GL, fonts, the
# desktop bus), whether linked or opened later. What the loader did is the evidence, not
# what the build files say. The call's own exit code does not matter here.
set -uo pipefail
gui='libQt|libX11|libX[a-z]|libxcb|libxkb|libwayland|libGL|libEGL|libOpenGL|libdbus|libfontconfig|libfreetype|libharfbuzz|libglib|libgtk|libgdk'
loaded=$(LD_DEBUG=libs "$@" 2>&1 >/dev/null | sed -n 's/.*calling init: //p' | sort -u)
if [ -z "$loaded" ]; then
  echo "loads_no_gui: the loader reported nothing for: $*" >&2
  exit 1
fi
# The launcher runs the command line from a module of its own; a call that never loaded it
# did nothing worth checking.
if ! grep -q 'plaudex-cli\.so$' <<<"$loaded"; then
  echo "loads_no_gui: the command line's module was not loaded by: $*" >&2
  exit 1
fi
if grep -E "$gui" <<<"$loaded" >&2; then
  echo "loads_no_gui: the GUI libraries above were loaded by: $*" >&2
  exit 1
fi
exit 0
