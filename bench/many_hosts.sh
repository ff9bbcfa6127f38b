#!/usr/bin/env bash
# Many hosts in one run, on loopback, a mix of good, refused and silent servers.
# 1. 200 hosts with the Time Protocol and a short read bound: min/median/max wall time of the
#    run with every host at once (--jobs 200), with the default bound (32 at once), one at a
#    time (--jobs 1, the sum of the queries), and of the slowest single query (one silent host).
# 2. A fleet: 10,000 SNTP hosts (6,000 good, 2,000 refused, 2,000 silent) with the default
#    read bound (2500 ms) and --jobs 2048, once with --json and once with --metrics-file:
#    wall time and peak resident set (GNU time), and every host's outcome counted, so that
#    none is lost. Goal: within two read bounds (5 s) and under 64 MB.
# Print only: the clock is never set. Run it inside a sandbox (it binds 127.0.0.2 and 3).
#
# Usage: bench/many_hosts.sh [RUNS] [BUILD_DIR]      (default 5, build-bench)
# The servers: one Python process on 127.0.0.1 (answers the time), 127.0.0.2 (accepts and
# says nothing) at one port; 127.0.0.3 at that port refuses (nothing listens there); for the
# fleet the same over UDP, SNTP.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build_dir=${2:-build-bench}
cli=$PWD/$build_dir/cli/sarnovik-cli
[ -x "$cli" ] || { echo "$cli not built" >&2; exit 2; }
timeout_ms=200
good=100 refused=50 silent=50

work=$(mktemp -d)
server_pid=""
udp_pid=""
cleanup() {
  for pid in $server_pid $udp_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

python3 - >"$work/port" <<'PY' &
import selectors, socket, struct, time
good = socket.socket(); good.bind(("127.0.0.1", 0)); good.listen(1024)
port = good.getsockname()[1]
silent = socket.socket(); silent.bind(("127.0.0.2", port)); silent.listen(1024)
print(port, flush=True)
sel = selectors.DefaultSelector()
sel.register(good, selectors.EVENT_READ, "good")
sel.register(silent, selectors.EVENT_READ, "silent")
held = []
while True:
    for key, _ in sel.select():
        c, _ = key.fileobj.accept()
        if key.data == "good":
            c.sendall(struct.pack("!I", int(time.time() + 2208988800) & 0xFFFFFFFF)); c.close()
        else:
            held.append(c)
            if len(held) > 4096: held = held[-2048:]
PY
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
[ -n "$port" ] || { echo "server did not start" >&2; exit 1; }

hosts=()
for i in $(seq 0 $((good + refused + silent - 1))); do
  case $((i % 4)) in
    0|2) hosts+=(127.0.0.1) ;;
    1) hosts+=(127.0.0.2) ;;
    3) hosts+=(127.0.0.3) ;;
  esac
done
echo "hosts: ${#hosts[@]} (good 127.0.0.1, silent 127.0.0.2, refused 127.0.0.3) on port $port, read bound ${timeout_ms} ms"

# Sanity: the mix answers as planned.
"$cli" --json --timeout "$timeout_ms" -o "$port" --jobs 200 "${hosts[@]}" >"$work/out.json" || true
echo "answers: $(grep -c '"count"' "$work/out.json") good, $(grep -c 10061 "$work/out.json") refused," \
     "$(grep -c '"no-answer"' "$work/out.json") silent, $(wc -l <"$work/out.json") lines"

measure() {  # label, cli arguments...: runs it RUNS times, prints min/median/max in ms
  local label=$1; shift
  local times=()
  for _ in $(seq "$runs"); do
    local t0=$EPOCHREALTIME
    "$cli" "$@" >/dev/null 2>&1 || true
    local t1=$EPOCHREALTIME
    times+=("$(python3 -c "print(round(($t1 - $t0) * 1000, 1))")")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v label="$label" \
    '{ t[NR] = $1 } END { printf "%-44s min %8.1f  median %8.1f  max %8.1f ms\n", label, t[1], t[int((NR + 1) / 2)], t[NR] }'
}

measure "slowest single query (one silent host)" --timeout "$timeout_ms" -o "$port" 127.0.0.2
measure "200 hosts, --jobs 200" --timeout "$timeout_ms" -o "$port" --jobs 200 "${hosts[@]}"
measure "200 hosts, default --jobs (32)" --timeout "$timeout_ms" -o "$port" "${hosts[@]}"
measure "200 hosts, --jobs 1 (the sum)" --timeout "$timeout_ms" -o "$port" --jobs 1 "${hosts[@]}"

# --- the fleet: 10,000 SNTP hosts, each on a loopback address of its own ---
# One socket on every loopback address at one port: it answers what was sent to 127.1.x.y
# (from that address, as a connected client expects) and keeps silent for 127.2.x.y; the
# refused hosts are 127.3.x.y at a port where nothing listens.
python3 - >"$work/udp-port" <<'PY' &
import socket, struct, time
EPOCH = 2208988800
IP_PKTINFO = getattr(socket, "IP_PKTINFO", 8)  # Linux's number, where Python does not name it
def stamp(t):
    t += EPOCH
    return struct.pack("!II", int(t), int((t - int(t)) * 2**32))
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16 << 20)
s.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
s.bind(("0.0.0.0", 0))
closed = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); closed.bind(("127.0.0.1", 0))
print(s.getsockname()[1], closed.getsockname()[1], flush=True)
closed.close()
head = struct.pack("!BBbb", 4 << 3 | 4, 2, 6, -20) + struct.pack("!II", 0, 0) + socket.inet_aton("127.0.0.9")
while True:
    request, ancillary, _, peer = s.recvmsg(512, socket.CMSG_SPACE(12))
    to = next((data[8:12] for level, kind, data in ancillary if kind == IP_PKTINFO), None)
    if to is None or to[1] != 1 or len(request) < 48: continue
    got = time.time()
    answer = head + stamp(got - 16) + request[40:48] + stamp(got) + stamp(time.time())
    s.sendmsg([answer], [(socket.IPPROTO_IP, IP_PKTINFO, struct.pack("=I4s4s", 0, to, b"\0" * 4))], 0, peer)
PY
udp_pid=$!
for _ in $(seq 50); do [ -s "$work/udp-port" ] && break; sleep 0.1; done
read -r udp_port closed_port <"$work/udp-port"
[ -n "$udp_port" ] || { echo "UDP server did not start" >&2; exit 1; }
fleet=()
for i in $(seq 0 9999); do
  address="$(( (i / 250) % 250 )).$(( i % 250 + 1 ))"
  case $((i % 5)) in
    0|2|4) fleet+=("127.1.$address") ;;
    1) fleet+=("127.2.$address") ;;
    3) fleet+=("127.3.$address:$closed_port") ;;
  esac
done
echo "fleet: ${#fleet[@]} SNTP hosts, each its own address: 6,000 good (127.1.x.y), 2,000 silent (127.2.x.y)," \
     "2,000 refused (127.3.x.y:$closed_port); port $udp_port, read bound 2500 ms, --jobs 2048"
/usr/bin/time -f "%e %M" -o "$work/time-json" "$cli" -n -o "$udp_port" --jobs 2048 --json "${fleet[@]}" \
  >"$work/fleet.json" 2>/dev/null || true
# GNU time puts "Command exited with non-zero status N" first when a host failed.
read -r seconds kb < <(tail -n1 "$work/time-json")
echo "fleet, --json:         wall $seconds s, peak RSS $((kb / 1024)) MB; outcomes: $(wc -l <"$work/fleet.json") lines," \
     "$(grep -c '"offset_ms"' "$work/fleet.json") good, $(grep -c '"no-answer"' "$work/fleet.json") silent," \
     "$(grep -c '"refused"' "$work/fleet.json") refused"
/usr/bin/time -f "%e %M" -o "$work/time-metrics" "$cli" -n -o "$udp_port" --jobs 2048 \
  --metrics-file "$work/fleet.prom" "${fleet[@]}" 2>/dev/null || true
read -r seconds kb < <(tail -n1 "$work/time-metrics")
echo "fleet, --metrics-file: wall $seconds s, peak RSS $((kb / 1024)) MB; sarnovik_up: " \
     "$(grep -c '^sarnovik_up{.*} 1$' "$work/fleet.prom") up, $(grep -c '^sarnovik_up{.*} 0$' "$work/fleet.prom") down"
