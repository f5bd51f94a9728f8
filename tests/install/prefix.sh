#!/usr/bin/env bash
# `cmake --install` into a prefix the user owns: the program still runs installed
# (its INI in the user's config folder, not beside it; Help finds the data folder's
# text), and the launcher and metainfo validate. Run as root.
# Usage: prefix.sh BUILD_DIR ARTIFACTS
set -euo pipefail
build=$(readlink -f "$1")
artifacts=$2
APP_ID=io.github.plaudex.Plaudex

prefix=$(mktemp -d /tmp/plaudex-prefix-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
desktop-file-validate "$prefix/share/applications/$APP_ID.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$APP_ID.metainfo.xml"

source "$(dirname "$0")/lib.sh" "$prefix/bin/plaudex" "$artifacts"
trap 'cleanup; rm -rf "$prefix"' EXIT
# The whole tree is the user's: writable, and installed all the same.
chmod 755 "$prefix"
chown -R "$TEST_UID:$TEST_GID" "$prefix"
run_installed_scenario "$prefix/share/plaudex/plaudex11a.txt"
echo "prefix install ok"
