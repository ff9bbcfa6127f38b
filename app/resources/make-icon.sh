#!/bin/sh
# Draws the program icon (a small clock face) with ImageMagick.
# Output: sarnovik.png (32x32, 32-bit RGBA; the window's own icon), sarnovik.ico (the same
# image, for Windows) and icons/NxN/sarnovik.png in the sizes of the desktop's icon theme
# (hicolor). Drawn once at 256 px and scaled down, so the edges come out smooth.
set -e
cd "$(dirname "$0")"
master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT
convert -size 256x256 xc:none \
  -fill '#1e2731' -stroke '#4fc1b0' -strokewidth 16 -draw "circle 128,128 128,16" \
  -stroke '#e6ecf1' -strokewidth 14 -draw "line 128,40 128,62" -draw "line 128,194 128,216" \
  -draw "line 40,128 62,128" -draw "line 194,128 216,128" \
  -stroke '#e6ecf1' -strokewidth 18 -draw "line 128,128 86,90" \
  -stroke '#e6ecf1' -strokewidth 12 -draw "line 128,128 178,70" \
  -stroke none -fill '#4fc1b0' -draw "circle 128,128 128,114" \
  -depth 8 PNG32:"$master"
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "icons/${size}x${size}"
  # No time stamps in the files, so that a redraw of the same picture changes nothing.
  convert "$master" -resize "${size}x${size}" -depth 8 -define png:exclude-chunks=date,time \
    PNG32:"icons/${size}x${size}/sarnovik.png"
done
cp icons/32x32/sarnovik.png sarnovik.png
convert sarnovik.png -define icon:auto-resize=32 sarnovik.ico
