#!/usr/bin/env bash
# Builds the core libraries, sarnovik-cli.exe and their tests for Windows with MinGW-w64
# and runs the tests under wine. When Qt for Windows is there (scripts/build-qt-windows.sh
# puts it in its cache folder; SARNOVIK_QT_WINDOWS_DIR names another), the window
# sarnovik.exe and its tests are built and run too, with Qt's offscreen platform.
# OpenSSL for Windows (the NTS client) comes from scripts/build-openssl-windows.sh, which
# builds it once into its cache folder. The NTS tests reach chronyd, started here on the
# Linux side on loopback (tests/support/nts-chronyd.sh), with certificates made here too.
# Usage: scripts/test-windows.sh            (BUILD_DIR_WINDOWS, default build-windows)
#
# As root the tests run inside a network namespace of their own, loopback only, names from
# /etc/hosts alone: the unknown-name test can then run without any query leaving the
# machine. Without root that one test is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build="${BUILD_DIR_WINDOWS:-build-windows}"

scripts/install-deps.sh windows nts
openssl_dir=$(scripts/build-openssl-windows.sh | tail -n1)

qt_dir="${SARNOVIK_QT_WINDOWS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/sarnovik/qt6-mingw-6.4.2}"
gui=OFF
if [ -f "$qt_dir/.sarnovik-qt-complete" ] && [ -f "$qt_dir/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  gui=ON
  scripts/install-deps.sh qt-windows
else
  echo "test-windows: no Qt for Windows in $qt_dir (scripts/build-qt-windows.sh): the window is not built" >&2
fi

start=$(date +%s)
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64.cmake" \
      -DSARNOVIK_BUILD_TESTS=ON -DSARNOVIK_BUILD_GUI=$gui -DSARNOVIK_QT_WINDOWS_DIR="$qt_dir" \
      -DSARNOVIK_OPENSSL_WINDOWS_DIR="$openssl_dir" >/dev/null
ninja -C "$build" -j"${JOBS:-2}"
built=$(date +%s)

export WINEPREFIX="$root/$build/wineprefix" WINEDEBUG=-all DISPLAY=
# wine 8 reports a reset received by a socket as a graceful close, so the cases that
# need a reset cannot pass under wine; they run apart and are reported, not counted.
# Nor does it report a "port unreachable" to a connected UDP socket (Windows: 10054,
# which the layer reports as 10061); the query waits out its bound instead.
wine_differs='ResetsWhenTold|ResetAfterTheBytesIsRaisedByDisconnectAfterClosing|ResetRightAfterTheBytesFailsTheQuery|ResetBeforeTheBytes|ClosedUdpPortIsRefused'

# shellcheck source=wine-common.sh
. "$root/scripts/wine-common.sh"

# The cases of the last ctest run whose program failed before it began any test: wine
# never ran it (no output at all, well under the usual start-up time).
never_started() {
  awk '/^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); ran = 0; next }
       /^\[ RUN      \]/ { ran = 1 }
       /^Test Failed\./ { if (!ran) print name }' "$build/Testing/Temporary/LastTest.log" | sort -u
}

# Every case that failed in the last ctest run, as ctest lists them ("number:name").
last_failed() {
  sed 's/^[0-9]*://' "$build/Testing/Temporary/LastTestsFailed.log" 2>/dev/null | sort -u
}

# chronyd as the NTS tests' server, in the network namespace the tests run in; its ports and
# certificates reach the Windows programs through the environment, as wine paths (drive Z:
# is the Linux root).
nts_dir=""
nts_pid=""
start_nts_server() {
  nts_dir=$(mktemp -d /tmp/sarnovik-nts-windows-XXXXXX)
  chmod 0755 "$nts_dir"
  "$root/tests/support/nts-certs.sh" "$nts_dir/certs"
  local ports
  ports=$(python3 -c 'import socket
ports = []
while len(ports) < 2:
    s = socket.socket(); s.bind(("127.0.0.1", 0)); p = s.getsockname()[1]; s.close()
    if p not in ports: ports.append(p)
print(*ports)')
  read -r nts_ke_port nts_ntp_port <<<"$ports"
  # A process group of its own: faketime's wrapper forks chronyd, which forks its key
  # exchange helper, and the stop must reach them all.
  setsid "$root/tests/support/nts-chronyd.sh" "$nts_dir/server" "$nts_ntp_port" "$nts_ke_port" "$nts_dir/certs" \
    +2.5s >"$nts_dir/chronyd.log" 2>&1 &
  nts_pid=$!
  # Ready when the key-exchange port takes a connection and NTP is answered synchronised.
  python3 - "$nts_ke_port" "$nts_ntp_port" <<'PY' || { echo "test-windows: chronyd did not come up:" >&2; cat "$nts_dir/chronyd.log" >&2; }
import socket, sys, time
ke, ntp = int(sys.argv[1]), int(sys.argv[2])
deadline = time.monotonic() + 15
while time.monotonic() < deadline:
    try:
        socket.create_connection(("127.0.0.1", ke), 0.2).close()
        u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        u.settimeout(0.2)
        u.sendto(bytes([0x23]) + bytes(46) + b"\x01", ("127.0.0.1", ntp))
        a = u.recv(512)
        if len(a) >= 48 and a[0] >> 6 != 3 and 1 <= a[1] <= 15:
            sys.exit(0)
    except OSError:
        pass
    time.sleep(0.05)
sys.exit(1)
PY
  local win="Z:${nts_dir//\//\\}"
  export SARNOVIK_NTS_CERT_DIR="$win\\certs"
  export SARNOVIK_NTS_SERVER="$nts_ke_port $nts_ntp_port $win\\certs\\server.pem"
}

stop_nts_server() {
  if [ -n "$nts_pid" ]; then
    kill -- "-$nts_pid" 2>/dev/null || kill "$nts_pid" 2>/dev/null || true
    wait "$nts_pid" 2>/dev/null || true
    local i
    for i in $(seq 1 50); do
      pgrep -g "$nts_pid" >/dev/null || break
      sleep 0.1
    done
    pkill -KILL -g "$nts_pid" 2>/dev/null || true
  fi
  if [ -n "$nts_dir" ]; then rm -rf "$nts_dir"; fi
  nts_pid=""
  nts_dir=""
}

run_tests() {
  local rc=0
  start_nts_server
  # No case takes more than a few seconds. Now and then a test program does not end
  # under wine after it has passed (its last thread waits for the wine server for ever);
  # such a case is cut at 30 s and run once more. A case that wine never started is run
  # once more too, but only when no other case failed. Failures of a case that ran are
  # never repeated.
  ctest --test-dir "$build" -j2 --timeout 30 --repeat after-timeout:2 --output-on-failure \
        -E "$wine_differs" || rc=$?
  if [ "$rc" -ne 0 ]; then
    local failed never
    failed=$(last_failed)
    never=$(never_started)
    if [ -n "$never" ] && [ -z "$(comm -23 <(echo "$failed") <(echo "$never"))" ]; then
      echo "== cases that wine never started (no output); run once more:"
      echo "$never" | sed 's/^/   /'
      local names
      names=$(echo "$never" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd'|')
      rc=0
      ctest --test-dir "$build" --timeout 30 --output-on-failure -R "^($names)\$" || rc=$?
    fi
  fi
  echo "== cases that differ under wine (a reset is seen as a close); not counted:"
  ctest --test-dir "$build" --timeout 30 -R "$wine_differs" 2>&1 | grep -E '^ *[0-9]+/[0-9]+ Test' || true
  # No wine process may outlive the run (or keep its namespace alive).
  stop_wine
  stop_nts_server
  return $rc
}

# The prefix is made (first run, slow) or brought up to date here, and the wine server is
# waited for: a prefix whose first start is cut short lacks parts (the network adapter
# list among them). Then no server of this prefix may stay running: it would hold sockets
# outside the namespace, so the tests start their own inside.
mkdir -p "$WINEPREFIX"
WINEDLLOVERRIDES=mscoree,mshtml= wine wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
stop_wine
prefix_ready=$(date +%s)

rc=0
if [ "$(id -u)" -eq 0 ] && unshare --net --mount true 2>/dev/null; then
  export -f run_tests never_started last_failed stop_wine start_nts_server stop_nts_server
  export build wine_differs root
  unshare --net --mount bash -c '
    set -euo pipefail
    ip link set lo up
    conf=$(mktemp)
    printf "hosts: files\n" >"$conf"
    mount --bind "$conf" /etc/nsswitch.conf
    export SARNOVIK_TEST_NETWORK_ISOLATED=1
    rc=0; run_tests || rc=$?
    rm -f "$conf"
    exit $rc' || rc=$?
else
  echo "test-windows: no network namespace (needs root); the unknown-name test is skipped" >&2
  run_tests || rc=$?
fi
done_at=$(date +%s)
echo "test-windows: configure+build $((built - start)) s, wine prefix $((prefix_ready - built)) s," \
     "tests $((done_at - prefix_ready)) s"
exit $rc
