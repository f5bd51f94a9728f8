#!/usr/bin/env bash
# Renders the program's SVG at every size Windows picks from (the tray's 16 to the
# 256 of large views) and packs them into one .ico.
set -euo pipefail
svg=$1
ico=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pngs=()
for size in 16 20 24 32 40 48 64 256; do
  rsvg-convert -w "$size" -h "$size" -o "$work/$size.png" "$svg"
  pngs+=("$work/$size.png")
done
convert "${pngs[@]}" "$ico"
