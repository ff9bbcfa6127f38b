#!/usr/bin/env bash
# Runs sarnovik.exe under wine on an X display as a user would, beside the Linux window,
# and keeps screenshots of both: at start, after a get time against inetd's own time
# service on 127.0.0.1:37 (both lines filled), and with the box that a refused server
# gives. Everything runs inside a network namespace of its own (loopback only, names from
# /etc/hosts alone) with its own Xvfb and inetd, so nothing leaves the machine. The server
# box is changed to a loopback address before any press; sync and upgrade are never
# pressed here (the window tests cover them with a fake clock call and a recorded shell
# call). Needs root, xdotool, Xvfb, imagemagick and inetd.
# Usage: scripts/run-window-windows.sh [OUT_DIR]   (default build-windows/window-run;
#        BUILD_DIR, BUILD_DIR_WINDOWS as for the builds; the Linux window is optional)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
win_build="$root/${BUILD_DIR_WINDOWS:-build-windows}"
linux_build="$root/${BUILD_DIR:-build}"
exe="$win_build/app/sarnovik.exe"

# shellcheck source=wine-common.sh
. "$root/scripts/wine-common.sh"

if [ "${1:-}" != "--inside" ]; then
  out="${1:-$win_build/window-run}"
  [ -e "$exe" ] || { echo "run-window-windows: $exe missing; build the Windows window first" >&2; exit 2; }
  [ "$(id -u)" -eq 0 ] || { echo "run-window-windows: needs root (network namespace)" >&2; exit 2; }
  for tool in xdotool Xvfb import inetd; do
    command -v "$tool" >/dev/null || { echo "run-window-windows: $tool missing" >&2; exit 2; }
  done
  mkdir -p "$out"
  export OUT_DIR
  OUT_DIR=$(cd "$out" && pwd)
  # A prefix of its own, started inside the namespace.
  export WINEPREFIX="$win_build/wineprefix-window"
  stop_wine
  exec unshare --net --mount "$0" --inside
fi

# --- inside the namespace ---
ip link set lo up
work=$(mktemp -d)
pids=()
cleanup() {
  stop_wine
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
printf 'hosts: files\n' >"$work/nsswitch.conf"
mount --bind "$work/nsswitch.conf" /etc/nsswitch.conf

printf '127.0.0.1:time\tstream\ttcp\tnowait\troot\tinternal\n' >"$work/inetd.conf"
inetd -d "$work/inetd.conf" >"$work/inetd.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do ss -ltn | grep -q '127.0.0.1:37 ' && break; sleep 0.1; done

# The namespace has its own abstract sockets: an Xvfb of our own, on a display number
# free in the shared /tmp.
display=""
for n in $(seq 70 99); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
done
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

mkdir -p "$WINEPREFIX"
WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wine wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
WINEDEBUG=-all "$root/scripts/wine-cjk-font.sh"

# The window's top-left on the screen; the controls sit at fixed places inside it (the
# skinned frame: 1 pixel border, 30 pixel title bar).
find_window() {
  local id=""
  # A minute at most: wine's first start of a program in a new prefix takes a while.
  for _ in $(seq 600); do
    id=$(xdotool search --onlyvisible --name '^Sarnovik' 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && break
    sleep 0.1
  done
  echo "$id"
}
click_at() {  # window x y
  local x y
  eval "$(xdotool getwindowgeometry --shell "$1")"
  x=$((X + $2)); y=$((Y + $3))
  xdotool mousemove "$x" "$y" click 1
}
set_server() {  # window address
  click_at "$1" 145 52
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 20 "$2"
}
get_time() { click_at "$1" 320 51; }
shot() { import -window root "$OUT_DIR/$1.png"; }
count_windows() { xdotool search --onlyvisible --name '^Sarnovik' 2>/dev/null | wc -l; }

# One run of a window program: start, get time on loopback, refused server, close.
exercise() {  # name command...
  local name=$1
  shift
  local served_before
  served_before=$(grep -c '^accept' "$work/inetd.log" || true)
  local started=$SECONDS
  "$@" >"$work/$name.out" 2>&1 &
  local pid=$!
  local w
  w=$(find_window)
  [ -n "$w" ] || { echo "$name: no window appeared" >&2; cat "$work/$name.out" >&2; return 1; }
  echo "$name: window after $((SECONDS - started)) s"
  sleep 2
  shot "$name-1-start"
  set_server "$w" 127.0.0.1
  get_time "$w"
  sleep 3
  shot "$name-2-get-time"
  echo "$name: connections accepted by inetd: $(( $(grep -c '^accept' "$work/inetd.log" || true) - served_before ))"
  # Port 37 of 127.0.0.2 has no listener: the connection is refused.
  set_server "$w" 127.0.0.2
  get_time "$w"
  sleep 3
  shot "$name-3-refused"
  echo "$name: windows open with the box: $(count_windows)"
  xdotool key --clearmodifiers Return
  sleep 1
  # Close button (Button3).
  click_at "$w" 320 144
  local rc=0
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "$name: still running after close" >&2
    kill "$pid" 2>/dev/null || true
    rc=1
  fi
  wait "$pid" || rc=$?
  echo "$name: exit code $rc"
  return $rc
}

rc=0
exercise windows env WINEDEBUG=-all "$(command -v wine)" "$exe" || rc=1
stop_wine
if [ -x "$linux_build/app/sarnovik" ]; then
  exercise linux env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" "$linux_build/app/sarnovik" || rc=1
fi
echo "screenshots in $OUT_DIR"
exit $rc
