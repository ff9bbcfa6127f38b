#!/usr/bin/env bash
# Runs sarnovik.exe of the Windows build under wine on an X display as a user would,
# beside the Linux window of the Linux build when that is there, and keeps screenshots of
# both (scripts/run-window.sh: start, get time against inetd's time service on
# 127.0.0.1:37, the box of a refused server, close), in a loopback-only namespace.
# Usage: scripts/run-window-windows.sh [OUT_DIR]   (default build-windows/window-run;
#        BUILD_DIR, BUILD_DIR_WINDOWS as for the builds; the Linux window is optional)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
win_build="$root/${BUILD_DIR_WINDOWS:-build-windows}"
linux_build="$root/${BUILD_DIR:-build}"
exe="$win_build/app/sarnovik.exe"
[ -e "$exe" ] || { echo "run-window-windows: $exe missing; build the Windows window first" >&2; exit 2; }
args=(--windows "$exe" --wineprefix "$win_build/wineprefix-window")
[ -x "$linux_build/app/sarnovik" ] && args+=(--linux "$linux_build/app/sarnovik")
exec "$root/scripts/run-window.sh" "${args[@]}" "${1:-$win_build/window-run}"
