#!/bin/sh
# Gives a wine prefix a Chinese font, as a Chinese Windows has one: WenQuanYi Micro Hei
# (Debian's fonts-wqy-microhei) in the prefix's Fonts folder, and the names of the Windows
# Chinese faces (宋体/SimSun and the rest) replaced by it. Runs wine only when something
# is missing, so it is cheap to call before every start.
# Usage: scripts/wine-cjk-font.sh   (WINEPREFIX must name a prefix that wineboot has made)
set -eu
font=${SARNOVIK_CJK_FONT:-/usr/share/fonts/truetype/wqy/wqy-microhei.ttc}
family="WenQuanYi Micro Hei"
: "${WINEPREFIX:?WINEPREFIX must be set}"
fonts="$WINEPREFIX/drive_c/windows/Fonts"
[ -f "$font" ] && [ -d "$fonts" ] || exit 0
[ -f "$fonts/$(basename "$font")" ] && [ -f "$WINEPREFIX/.sarnovik-cjk-font" ] && exit 0

cp "$font" "$fonts/"
reg=$(mktemp --suffix=.reg)
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  for face in 宋体 新宋体 SimSun NSimSun 黑体 SimHei 微软雅黑 "Microsoft YaHei"; do
    printf '"%s"="%s"\r\n' "$face" "$family"
  done
} | iconv -f UTF-8 -t UTF-16 >"$reg"
# Detached from the caller's output, as every wine start of the build's launcher is.
WINEDEBUG=-all DISPLAY= wine regedit /S "$reg" </dev/null >/dev/null 2>&1
rm -f "$reg"
touch "$WINEPREFIX/.sarnovik-cjk-font"
