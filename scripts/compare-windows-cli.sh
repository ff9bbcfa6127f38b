#!/usr/bin/env bash
# Runs sarnovik-cli (Linux) and sarnovik-cli.exe (Windows, under wine) side by side and
# compares what they report: the same second from an RFC 868 server, and the same cause
# and code when the port refuses, when the server stays silent, and when the name is
# unknown (the message is in each system's own words); the same check-mode verdicts; the same lines for several hosts at once; the
# same usage errors; the same second from a Time Protocol server over UDP (-u) and the
# same answer from an SNTP server (-n). Everything runs inside a network namespace of its own (loopback only, names
# from /etc/hosts alone) with its own inetd on 127.0.0.1:37, so nothing leaves the
# machine and no service outside is touched. Needs root. Never sets the clock.
# Usage: scripts/compare-windows-cli.sh   (BUILD_DIR, BUILD_DIR_WINDOWS as for the builds)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux_cli="$root/${BUILD_DIR:-build}/cli/sarnovik-cli"
win_build="$root/${BUILD_DIR_WINDOWS:-build-windows}"
win_cli="$win_build/cli/sarnovik-cli.exe"

# shellcheck source=wine-common.sh
. "$root/scripts/wine-common.sh"

if [ "${1:-}" != "--inside" ]; then
  for f in "$linux_cli" "$win_cli" "$win_build/sarnovik-wine"; do
    [ -e "$f" ] || { echo "compare-windows-cli: $f missing; build both first" >&2; exit 2; }
  done
  [ "$(id -u)" -eq 0 ] || { echo "compare-windows-cli: needs root (network namespace)" >&2; exit 2; }
  command -v inetd >/dev/null || { echo "compare-windows-cli: inetd missing (openbsd-inetd)" >&2; exit 2; }
  # A prefix of its own: its wine server must start inside the namespace, and a server of
  # the test prefix may be busy elsewhere.
  export WINEPREFIX="$win_build/wineprefix-compare"
  stop_wine
  exec unshare --net --mount "$0" --inside
fi

# --- inside the namespace ---
ip link set lo up
work=$(mktemp -d)
inetd_pid=""
silent_pid=""
refused_pid=""
cleanup() {
  [ -n "$inetd_pid" ] && kill "$inetd_pid" 2>/dev/null
  [ -n "$silent_pid" ] && kill "$silent_pid" 2>/dev/null
  [ -n "$refused_pid" ] && kill "$refused_pid" 2>/dev/null
  [ -n "${ntp_pid:-}" ] && kill "$ntp_pid" 2>/dev/null
  [ -n "${udp_pid:-}" ] && kill "$udp_pid" 2>/dev/null
  stop_wine
  rm -rf "$work"
}
trap cleanup EXIT
printf 'hosts: files\n' >"$work/nsswitch.conf"
mount --bind "$work/nsswitch.conf" /etc/nsswitch.conf

printf '127.0.0.1:time\tstream\ttcp\tnowait\troot\tinternal\n' >"$work/inetd.conf"
inetd -d "$work/inetd.conf" >"$work/inetd.log" 2>&1 &
inetd_pid=$!
for _ in $(seq 50); do ss -ltn | grep -q '127.0.0.1:37 ' && break; sleep 0.1; done

# The Time Protocol over UDP on 127.0.0.1:37: openbsd-inetd's datagram time service does
# not answer from loopback, so a few lines stand in: any datagram in, the count out.
udp_pid=""
python3 -c '
import socket, struct, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 37))
while True:
    _, peer = s.recvfrom(512)
    s.sendto(struct.pack("!I", (int(time.time()) + 2208988800) & 0xFFFFFFFF), peer)
' &
udp_pid=$!
for _ in $(seq 50); do ss -lun | grep -q '127.0.0.1:37 ' && break; sleep 0.1; done

# An SNTP server on 127.0.0.1:123 that answers with this machine's clock plus 1.25 s,
# stratum 2, reference 127.0.0.9 (inside the namespace only).
ntp_pid=""
python3 -c '
import socket, struct, time
EPOCH = 2208988800
def stamp(t):
    t += EPOCH
    return struct.pack("!II", int(t), int((t - int(t)) * 2**32))
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 123))
while True:
    req, peer = s.recvfrom(512)
    got = time.time() + 1.25
    if len(req) < 48: continue
    head = struct.pack("!BBbb", (0 << 6) | (4 << 3) | 4, 2, 6, -20) + struct.pack("!II", 0, 0)
    ref = socket.inet_aton("127.0.0.9")
    s.sendto(head + ref + stamp(got - 16) + req[40:48] + stamp(got) + stamp(time.time() + 1.25), peer)
' &
ntp_pid=$!
for _ in $(seq 50); do ss -lun | grep -q '127.0.0.1:123 ' && break; sleep 0.1; done

# A listener that accepts and never sends.
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8)
print(s.getsockname()[1], flush=True)
held = []
while True:
    c, _ = s.accept(); held.append(c)
' >"$work/silent.port" &
silent_pid=$!
for _ in $(seq 50); do [ -s "$work/silent.port" ] && break; sleep 0.1; done
silent_port=$(cat "$work/silent.port")
# A port nobody listens on, held by a bound socket that never listens: released, it could
# come back as a client's own source port, and a connect from a port to itself succeeds.
python3 -c '
import socket, time
s = socket.socket(); s.bind(("127.0.0.1", 0))
print(s.getsockname()[1], flush=True)
while True: time.sleep(60)
' >"$work/refused.port" &
refused_pid=$!
for _ in $(seq 50); do [ -s "$work/refused.port" ] && break; sleep 0.1; done
refused_port=$(cat "$work/refused.port")

linux() { "$linux_cli" --json "$@" 2>&1 || true; }
windows() { "$win_build/sarnovik-wine" "$win_cli" --json "$@" 2>&1 | tr -d '\r' || true; }
field() { python3 -c 'import json,sys; d=json.loads(sys.argv[1]); print(d.get(sys.argv[2], ""))' "$1" "$2"; }
failures=0
report() {  # name, verdict, linux, windows
  printf '%-14s %s\n  linux:   %s\n  windows: %s\n' "$1" "$2" "$3" "$4"
  [ "$2" = same ] || failures=$((failures + 1))
}

windows 127.0.0.1 >/dev/null  # wine's first start in this prefix is slow; not measured

# Success: the same count (second) and the same local date-time for it. Linux is asked
# before and after, since a second may turn between the two programs.
before=$(linux 127.0.0.1); win=$(windows 127.0.0.1); after=$(linux 127.0.0.1)
verdict=differs
shown=$before
for l in "$before" "$after"; do
  if [ "$(field "$l" count)" = "$(field "$win" count)" ] && [ -n "$(field "$win" count)" ] &&
     [ "$(field "$l" local)" = "$(field "$win" local)" ]; then verdict=same; shown=$l; fi
done
report success "$verdict" "$shown" "$win"

# The Time Protocol over UDP: the same second.
before=$(linux -u --timeout 8000 127.0.0.1); win=$(windows -u --timeout 8000 127.0.0.1); after=$(linux -u --timeout 8000 127.0.0.1)
verdict=differs
shown=$before
for l in "$before" "$after"; do
  if [ "$(field "$l" count)" = "$(field "$win" count)" ] && [ -n "$(field "$win" count)" ]; then verdict=same; shown=$l; fi
done
report udp "$verdict" "$shown" "$win"

# SNTP: the same stratum, leap and reference, and offsets within 20 ms of each other (each
# is 1250 ms give or take the exchange).
l=$(linux -n --timeout 8000 127.0.0.1); w=$(windows -n --timeout 8000 127.0.0.1)
verdict=$(python3 -c '
import json, sys
try:
    a, b = json.loads(sys.argv[1]), json.loads(sys.argv[2])
    same = all(a[k] == b[k] for k in ("stratum", "leap", "reference")) and abs(a["offset_ms"] - b["offset_ms"]) < 20
except Exception:
    same = False
print("same" if same else "differs")' "$l" "$w")
report sntp "$verdict" "$l" "$w"

compare_failure() {  # name, cli arguments...
  local name=$1; shift
  local l w
  l=$(linux "$@"); w=$(windows "$@")
  local verdict=differs
  if [ -n "$(field "$l" cause)" ] && [ -n "$(field "$w" message)" ] &&
     [ "$(field "$l" cause)|$(field "$l" last_error)" = "$(field "$w" cause)|$(field "$w" last_error)" ]; then
    verdict=same
  fi
  report "$name" "$verdict" "$l" "$w"
}
compare_failure refused -o "$refused_port" 127.0.0.1
compare_failure silent --timeout 300 -o "$silent_port" 127.0.0.1
compare_failure unknown-name no-such-host.sarnovik.invalid

# Check mode: the same state word and exit code for each kind of server.
check() {  # prints "<exit code> <first two words>"
  local out rc=0
  out=$("$@" 2>&1) || rc=$?
  echo "$rc $(echo "$out" | head -n1 | tr -d '\r' | cut -d' ' -f1-2)"
}
compare_check() {  # name, cli arguments...
  local name=$1; shift
  local l w
  l=$(check "$linux_cli" --check -w 5 -c 10 "$@"); w=$(check "$win_build/sarnovik-wine" "$win_cli" --check -w 5 -c 10 "$@")
  report "$name" "$([ "$l" = "$w" ] && echo same || echo differs)" "$l" "$w"
}
compare_check check-good 127.0.0.1
compare_check check-refused -o "$refused_port" 127.0.0.1
compare_check check-silent --timeout 300 -o "$silent_port" 127.0.0.1

# Several hosts at once: one JSON line each in the order given, the same fields.
shape() {  # one line per JSON line: host, then count present or the cause and its code
  python3 -c '
import json, sys
for line in sys.stdin.read().splitlines():
    d = json.loads(line)
    print(d["host"], "count" if "count" in d and "cause" not in d else d.get("cause"), d.get("last_error", ""))'
}
hosts=(127.0.0.1 127.0.0.3 localhost 127.0.0.1 127.0.0.3)
l=$(linux --jobs 3 "${hosts[@]}" | shape); w=$(windows --jobs 3 "${hosts[@]}" | shape)
report many-hosts "$([ "$l" = "$w" ] && [ "$(echo "$l" | wc -l)" -eq 5 ] && echo same || echo differs)" \
       "$(echo "$l" | paste -sd';')" "$(echo "$w" | paste -sd';')"

# Usage errors: exit 2 and the same message, before any connect.
compare_usage() {  # name, cli arguments...
  local name=$1; shift
  local l w
  l=$(check "$linux_cli" "$@"); w=$(check "$win_build/sarnovik-wine" "$win_cli" "$@")
  l="$l $( ("$linux_cli" "$@" 2>&1 || true) | head -n1)"
  w="$w $( ("$win_build/sarnovik-wine" "$win_cli" "$@" 2>&1 || true) | head -n1 | tr -d '\r')"
  report "$name" "$([ "$l" = "$w" ] && echo same || echo differs)" "$l" "$w"
}
compare_usage usage-octal 0127.0.0.1
compare_usage usage-cluster -pso0 127.0.0.1
compare_usage usage-unknown --bogus 127.0.0.1

echo "compare-windows-cli: $failures difference(s)"
[ "$failures" -eq 0 ]
