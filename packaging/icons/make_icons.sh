#!/usr/bin/env bash
# Writes the application icon at the hicolor theme's usual sizes from the
# desktop's 256 × 256 icon (desktop/icons/icon.png). Needs ImageMagick; the
# PNGs are committed, so the build does not.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source="$here/../../desktop/icons/icon.png"
for size in 16 24 32 48 64 128 256; do
  mkdir -p "$here/hicolor/${size}x${size}/apps"
  convert "$source" -resize "${size}x${size}" -strip "$here/hicolor/${size}x${size}/apps/com.kestrum.desktop.png"
done
