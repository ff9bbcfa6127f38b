#!/usr/bin/env bash
# Runs the window as a user would, on a virtual X display, and keeps screenshots: at start,
# after a get time against inetd's own time service on 127.0.0.1:37 (both lines filled),
# and with the box that a refused server gives; then closes the box and the window with
# its close button. Fails when a window does not appear, inetd is never asked, the box
# does not open or the program does not end with 0 after the close.
# Everything runs inside a network namespace of its own (loopback only, names from
# /etc/hosts alone) without the right to set the clock, with its own Xvfb and inetd, so
# nothing leaves the machine. The server box is changed to a loopback address before any
# press; sync and upgrade are never pressed here (the window tests cover them with a fake
# clock call and a recorded shell call). Needs root, xdotool, Xvfb, imagemagick and inetd.
# Usage: scripts/run-window.sh [--windows EXE [--wineprefix DIR]] [--linux PROGRAM] OUT_DIR
#   --windows EXE      sarnovik.exe, run under wine with Qt's Windows platform
#   --wineprefix DIR   the wine prefix for it (made when missing; default OUT_DIR/wineprefix)
#   --linux PROGRAM    the Linux window (xcb), after the Windows one
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# shellcheck source=wine-common.sh
. "$root/scripts/wine-common.sh"

if [ "${1:-}" != "--inside" ]; then
  windows_exe="" linux_program="" prefix="" out=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --windows) windows_exe=$(realpath "$2"); shift 2 ;;
      --wineprefix) prefix=$2; shift 2 ;;
      --linux) linux_program=$(realpath "$2"); shift 2 ;;
      -*) echo "run-window: unknown option $1" >&2; exit 2 ;;
      *) out=$1; shift ;;
    esac
  done
  [ -n "$out" ] && { [ -n "$windows_exe" ] || [ -n "$linux_program" ]; } \
    || { echo "usage: run-window.sh [--windows EXE [--wineprefix DIR]] [--linux PROGRAM] OUT_DIR" >&2; exit 2; }
  for p in "$windows_exe" "$linux_program"; do
    [ -z "$p" ] || [ -e "$p" ] || { echo "run-window: $p missing" >&2; exit 2; }
  done
  [ "$(id -u)" -eq 0 ] || { echo "run-window: needs root (network namespace)" >&2; exit 2; }
  for tool in xdotool Xvfb import inetd capsh; do
    command -v "$tool" >/dev/null || { echo "run-window: $tool missing" >&2; exit 2; }
  done
  mkdir -p "$out"
  OUT_DIR=$(cd "$out" && pwd)
  WINEPREFIX=$(realpath -m "${prefix:-$OUT_DIR/wineprefix}")
  export OUT_DIR WINEPREFIX SARNOVIK_WINDOWS_EXE=$windows_exe SARNOVIK_LINUX_WINDOW=$linux_program
  [ -n "$windows_exe" ] && stop_wine
  # No process inside may set the clock, whatever it runs as.
  exec unshare --net --mount capsh --drop=cap_sys_time -- "$0" --inside
fi

# --- inside the namespace ---
ip link set lo up
work=$(mktemp -d)
pids=()
cleanup() {
  [ -n "$SARNOVIK_WINDOWS_EXE" ] && stop_wine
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

if [ -n "$SARNOVIK_WINDOWS_EXE" ]; then
  mkdir -p "$WINEPREFIX"
  WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= wine wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
  WINEDEBUG=-all "$root/scripts/wine-cjk-font.sh"
  # The font script's wine ran without a display; a program that joined its lingering wine
  # server would find no display driver there and never show a window.
  wineserver -k 2>/dev/null || true
  wineserver -w
fi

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
  [ -n "$w" ] || { echo "$name: no window appeared" >&2; cat "$work/$name.out" >&2; kill "$pid" 2>/dev/null; return 1; }
  echo "$name: window after $((SECONDS - started)) s"
  sleep 2
  shot "$name-1-start"
  set_server "$w" 127.0.0.1
  get_time "$w"
  sleep 3
  shot "$name-2-get-time"
  local rc=0
  local served=$(( $(grep -c '^accept' "$work/inetd.log" || true) - served_before ))
  echo "$name: connections accepted by inetd: $served"
  [ "$served" -ge 1 ] || { echo "$name: get time never reached inetd" >&2; rc=1; }
  # Port 37 of 127.0.0.2 has no listener: the connection is refused.
  set_server "$w" 127.0.0.2
  get_time "$w"
  sleep 3
  shot "$name-3-refused"
  local open
  open=$(count_windows)
  echo "$name: windows open with the box: $open"
  [ "$open" -ge 2 ] || { echo "$name: the busy box did not open" >&2; rc=1; }
  xdotool key --clearmodifiers Return
  sleep 1
  # Close button (Button3).
  click_at "$w" 320 144
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    echo "$name: still running after close" >&2
    kill "$pid" 2>/dev/null || true
    rc=1
  fi
  local code=0
  wait "$pid" || code=$?
  echo "$name: exit code $code"
  [ "$code" -eq 0 ] || rc=1
  return $rc
}

rc=0
if [ -n "$SARNOVIK_WINDOWS_EXE" ]; then
  exercise windows env WINEDEBUG=-all "$(command -v wine)" "$SARNOVIK_WINDOWS_EXE" || rc=1
  stop_wine
fi
if [ -n "$SARNOVIK_LINUX_WINDOW" ]; then
  exercise linux env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" "$SARNOVIK_LINUX_WINDOW" || rc=1
fi
echo "screenshots in $OUT_DIR"
exit $rc
