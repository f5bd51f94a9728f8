#!/usr/bin/env bash
# Builds the Debian package build-deb/plaudex_<version>_<arch>.deb: a Release build
# with Debian's own compiler and linker flags (hardening), packed by CPack.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# The flags a Debian build uses, with every hardening feature on.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DPLAUDEX_BENCH=OFF -DPLAUDEX_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build build-deb -j"$(nproc)"
rm -f build-deb/plaudex_*.deb
(cd build-deb && cpack -G DEB >/dev/null)
ls build-deb/plaudex_*.deb
