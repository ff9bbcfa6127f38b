#!/bin/sh
# Draws the program icon (a small clock face) with ImageMagick.
# Output: sarnovik.png (32x32, 32-bit RGBA) and sarnovik.ico (the same image).
# Drawn at 256 px and scaled down, so the edges come out smooth.
set -e
cd "$(dirname "$0")"
convert -size 256x256 xc:none \
  -fill '#1e2731' -stroke '#4fc1b0' -strokewidth 16 -draw "circle 128,128 128,16" \
  -stroke '#e6ecf1' -strokewidth 14 -draw "line 128,40 128,62" -draw "line 128,194 128,216" \
  -draw "line 40,128 62,128" -draw "line 194,128 216,128" \
  -stroke '#e6ecf1' -strokewidth 18 -draw "line 128,128 86,90" \
  -stroke '#e6ecf1' -strokewidth 12 -draw "line 128,128 178,70" \
  -stroke none -fill '#4fc1b0' -draw "circle 128,128 128,114" \
  -resize 32x32 -depth 8 PNG32:sarnovik.png
convert sarnovik.png -define icon:auto-resize=32 sarnovik.ico
