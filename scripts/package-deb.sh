#!/usr/bin/env bash
# Builds the Debian package build-deb/plaudex_<version>_<arch>.deb: a Release build
# with Debian's own compiler and linker flags (hardening), packed by CPack.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DPLAUDEX_BENCH=OFF -DPLAUDEX_TESTS=OFF >/dev/null
cmake --build build-deb -j"$(nproc)"
rm -f build-deb/plaudex_*.deb
(cd build-deb && cpack -G DEB >/dev/null)
ls build-deb/plaudex_*.deb
