#!/usr/bin/env bash
# Cross-builds the native Windows program (Release, no DLLs beside it) with
# mingw-w64, and makes the portable zip: plaudex.exe and its help texts. The last
# line printed is the path of plaudex.exe.
#   scripts/build-windows.sh [BUILD_DIR]    (default: build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}

needed=(g++-mingw-w64-x86-64-posix cmake ninja-build librsvg2-bin imagemagick zip)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DPLAUDEX_BENCH=OFF >&2
cmake --build "$build" -j"$(nproc)" --target plaudex >&2

exe=$(readlink -f "$build/src/app/plaudex.exe")
# The exe must run alone: only system DLLs may be imported.
if x86_64-w64-mingw32-objdump -p "$exe" | grep -qiE 'DLL Name: (libgcc|libstdc|libwinpthread)'; then
  echo "plaudex.exe needs a MinGW runtime DLL" >&2
  exit 1
fi
zip_file=$(readlink -f "$build")/plaudex-windows.zip
rm -f "$zip_file"
zip -j -q "$zip_file" "$exe" data/plaudex11a.txt data/plaudex-help-en.txt
echo "zip: $zip_file" >&2
echo "$exe"
