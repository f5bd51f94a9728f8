#!/usr/bin/env bash
# Cross-builds the native Windows program (Release, no DLLs beside it) with
# mingw-w64, and makes the portable zip (plaudex.exe, its console twin plaudex.com, which
# a console runs first for the command line, and the help texts) and the per-user
# installer (scripts/make-msi.sh). It prints the path of the .msi on a line of its own,
# then the path of plaudex.exe last.
#   scripts/build-windows.sh [BUILD_DIR]    (default: build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}

needed=(g++-mingw-w64-x86-64-posix nlohmann-json3-dev cmake ninja-build librsvg2-bin imagemagick zip
  msitools wixl)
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
cmake --build "$build" -j"$(nproc)" --target plaudex plaudex_console >&2

exe=$(readlink -f "$build/src/app/plaudex.exe")
com=$(readlink -f "$build/src/app/plaudex.com")
# Each must run alone: only system DLLs may be imported.
for program in "$exe" "$com"; do
  if x86_64-w64-mingw32-objdump -p "$program" | grep -qiE 'DLL Name: (libgcc|libstdc|libwinpthread)'; then
    echo "$(basename "$program") needs a MinGW runtime DLL" >&2
    exit 1
  fi
done
# Every path reaches Windows through a wide call: a narrow one goes through the ANSI
# code page, and a folder named outside it (Japanese on a Western system) fails. Our
# own objects are checked (the static C++ runtime keeps its unused narrow fopen).
narrow='fopen|freopen|open|_open|_sopen|stat|_stat|_stat32|_stat64|_stat64i32|_access|_mkdir|_rmdir'
narrow+='|_unlink|remove|rename|_chdir|_findfirst|_findfirst64|CreateFileA|DeleteFileA'
narrow+='|MoveFileA|MoveFileExA|CopyFileA|GetFileAttributesA|GetFileAttributesExA'
narrow+='|FindFirstFileA|CreateDirectoryA|RemoveDirectoryA|ShellExecuteA|ShellExecuteExA'
mapfile -t objects < <(find "$build/src" -name '*.obj')
if calls=$(x86_64-w64-mingw32-nm -A -u "${objects[@]}" | grep -E " U (__imp_)?($narrow)$"); then
  echo "plaudex.exe calls Windows with narrow paths:" >&2
  echo "$calls" >&2
  exit 1
fi
zip_file=$(readlink -f "$build")/plaudex-windows.zip
rm -f "$zip_file"
zip -j -q "$zip_file" "$exe" "$com" data/plaudex11a.txt data/plaudex-help-en.txt
echo "zip: $zip_file" >&2
msi=$(readlink -f "$build")/plaudex.msi
bash scripts/make-msi.sh "$build" "$msi" >/dev/null
echo "$msi"
echo "$exe"
