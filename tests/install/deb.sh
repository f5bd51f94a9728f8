#!/usr/bin/env bash
# The Debian package installed for real (as root): its files validate, lintian finds
# no error, a user runs /usr/bin/plaudex, and removing the package keeps the user's
# files. Usage: deb.sh PACKAGE.deb ARTIFACTS
set -euo pipefail
deb=$(readlink -f "$1")
artifacts=$2
APP_ID=io.github.plaudex.Plaudex

echo "-- lintian"
# Errors fail the test; the warnings left are listed in the README's packaging notes.
lintian --fail-on error "$deb"

echo "-- install"
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "$deb" >/dev/null
remove_package() {
  apt-get -o DPkg::Lock::Timeout=600 remove -y -qq plaudex >/dev/null 2>&1 || true
}
trap remove_package EXIT
desktop-file-validate "/usr/share/applications/$APP_ID.desktop"
appstreamcli validate --no-net "/usr/share/metainfo/$APP_ID.metainfo.xml"
for size in 16 22 24 32 48 64 128 256; do
  [ "$(identify -format '%wx%h' "/usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png")" = \
    "${size}x${size}" ] || { echo "FAIL: icon ${size}x${size}" >&2; exit 1; }
done
test -f "/usr/share/icons/hicolor/scalable/apps/$APP_ID.svg"

echo "-- a user runs it"
source "$(dirname "$0")/lib.sh" /usr/bin/plaudex "$artifacts"
trap 'cleanup; remove_package' EXIT
run_installed_scenario /usr/share/plaudex/plaudex11a.txt

echo "-- remove"
before=$(md5sum "$USER_INI")
apt-get -o DPkg::Lock::Timeout=600 remove -y -qq plaudex >/dev/null
[ ! -e /usr/bin/plaudex ] || fail "/usr/bin/plaudex is still there"
[ ! -e /usr/lib/plaudex ] || fail "/usr/lib/plaudex is still there"
[ "$(md5sum "$USER_INI")" = "$before" ] || fail "removing the package changed the user's INI"
echo "deb install ok"
