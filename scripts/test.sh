#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: unit,
# behaviour, the Qt backend (offscreen) and the desktop end-to-end tests (each
# starts its own Xvfb and tray); the Debian package installed for real and a prefix
# install, each run by an ordinary user; the Windows program under Wine. Then the
# Qt-free tests once more under AddressSanitizer and UndefinedBehaviorSanitizer, a
# formatting check, and each libFuzzer target for a minute.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"

echo "== the English catalogue"
msgfmt --check --output-file=/dev/null po/en.po

echo "== tests"
# A desktop test that fails is run once more before it counts: on a busy machine the X
# server now and then drops a synthetic key (seen: half of a typed Japanese word).
(cd build && ctest --output-on-failure --timeout 300 --repeat until-pass:2)

echo "== install: the Debian package and a prefix install, run by an ordinary user"
# apt-get install and a second account need root, which CI has.
if [ "$(id -u)" -eq 0 ]; then
  bash scripts/package-deb.sh
  bash tests/install/deb.sh build-deb/plaudex_*.deb build-deb/artifacts/deb
  bash tests/install/prefix.sh build-deb build-deb/artifacts/prefix
else
  echo "skipped: installing the package needs root"
fi

echo "== the Windows program under Wine"
# Cross-built, then its unit and behaviour suites and the end-to-end test run under
# one Wine prefix made first; Wine's background services get no pipe of ours, or
# ctest would wait for them. Last, the files it wrote are compared with the Linux
# program's for the same steps.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  bash scripts/build-windows.sh build-windows >/dev/null
  cmake --build build-windows -j"$jobs"
  export WINEPREFIX=$PWD/build-windows/wine-prefix WINEDEBUG=-all
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -p </dev/null >/dev/null 2>&1 || true
  (cd build-windows && ctest --output-on-failure --timeout 300 --repeat until-pass:2)
  bash tests/e2e/wine/compare_runs.sh build/tests/e2e/artifacts/carry_on \
    build-windows/tests/e2e/wine/artifacts/carry_on
  # An English Windows writes the same files as a Japanese one.
  bash tests/e2e/wine/compare_runs.sh build-windows/tests/e2e/wine/artifacts/carry_on \
    build-windows/tests/e2e/wine/artifacts/carry_on_english
  wineserver -k </dev/null >/dev/null 2>&1 || true
  unset WINEPREFIX WINEDEBUG
else
  echo "skipped: mingw-w64 or wine is missing"
fi

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLAUDEX_WITH_QT=OFF \
  -DPLAUDEX_BENCH=OFF -DPLAUDEX_SANITIZE=ON
cmake --build build-sanitize -j"$jobs"
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure --timeout 300 -L 'unit|behaviour')

echo "== formatting"
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"
echo "formatting ok"

echo "== fuzzing"
bash scripts/fuzz.sh 60
