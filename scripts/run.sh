#!/usr/bin/env bash
# Installs what is missing, builds plaudex in Release and starts it in the tray.
# Portable mode: plaudex.ini and plaudex.log live beside the executable in
# build-release/src/app/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLAUDEX_BENCH=OFF >/dev/null
cmake --build build-release -j"$(nproc)" --target plaudex

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "plaudex needs a desktop session with a system tray (DISPLAY is not set)." >&2
  exit 1
fi
echo "starting plaudex; its files are in $(pwd)/build-release/src/app/"
exec build-release/src/app/plaudex
