#!/usr/bin/env bash
# Draws the window icon, icon.png (256 × 256): a "k" of three strokes and the
# brand's accent dot on the app's dark background. Needs ImageMagick; the PNG is
# committed, so the build does not.
set -euo pipefail
cd "$(dirname "$0")"
convert -size 256x256 xc:none \
  -fill '#151715' -draw 'roundrectangle 8,8 247,247 48,48' \
  -stroke '#e8e6df' -strokewidth 26 -fill none \
  -draw 'line 84,56 84,200' \
  -draw 'line 90,146 160,78' \
  -draw 'line 116,122 164,200' \
  -stroke none -fill '#d7ff5f' -draw 'circle 196,188 196,172' \
  -strip icon.png
