#!/usr/bin/env bash
# sarnovik-cli's metrics as Prometheus takes them. Inside a network namespace of its own
# (loopback only): an SNTP server that answers 0.25 s ahead, one that stays silent, ports
# that refuse; sarnovik-cli --metrics-file writes the file for them; promtool checks the
# text and the shipped alert rules; a real prometheus-node-exporter on loopback reads the
# file with its textfile collector, and its /metrics must carry each server's samples.
# Needs root (the namespace), promtool and prometheus-node-exporter
# (scripts/install-deps.sh metrics); exits 77 (skipped) without them. Never sets the clock.
# Usage: scripts/test-metrics.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-${BUILD_DIR:-build}}
case $build in /*) ;; *) build=$root/$build ;; esac
cli=$build/cli/sarnovik-cli
exporter=/usr/bin/prometheus-node-exporter

if [ "${1:-}" != --inside ] && [ "${2:-}" != --inside ]; then
  [ -x "$cli" ] || { echo "test-metrics: $cli missing; build first" >&2; exit 2; }
  for tool in promtool curl python3 unshare ip; do
    command -v "$tool" >/dev/null || { echo "test-metrics: $tool missing (scripts/install-deps.sh metrics)"; exit 77; }
  done
  [ -x "$exporter" ] || { echo "test-metrics: $exporter missing (scripts/install-deps.sh metrics)"; exit 77; }
  [ "$(id -u)" -eq 0 ] || { echo "test-metrics: needs root (a network namespace)"; exit 77; }
  # The clock stays out of reach of everything that runs inside.
  drop=()
  command -v capsh >/dev/null && drop=(capsh --drop=cap_sys_time --)
  exec unshare --net "${drop[@]}" "$0" "$build" --inside
fi

# --- inside the namespace ---
ip link set lo up
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "test-metrics: FAILED: $*" >&2; exit 1; }

# An SNTP server on 127.0.0.1:123, this machine's clock plus 0.25 s, stratum 2.
python3 -c '
import socket, struct, time
EPOCH = 2208988800
def stamp(t):
    t += EPOCH
    return struct.pack("!II", int(t), int((t - int(t)) * 2**32))
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 123))
while True:
    req, peer = s.recvfrom(512)
    got = time.time() + 0.25
    if len(req) < 48: continue
    head = struct.pack("!BBbb", (0 << 6) | (4 << 3) | 4, 2, 6, -20) + struct.pack("!II", 0, 0)
    s.sendto(head + socket.inet_aton("127.0.0.9") + stamp(got - 16) + req[40:48] + stamp(got) +
             stamp(time.time() + 0.25), peer)
' &
pids+=($!)
# One on 127.0.0.1:1230 that takes every request and answers none.
python3 -c '
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 1230))
while True: s.recvfrom(512)
' &
pids+=($!)
for _ in $(seq 50); do
  [ "$(ss -lun | grep -cE '127.0.0.1:(123|1230) ')" -eq 2 ] && break
  sleep 0.1
done

mkdir -p "$work/textfile"
prom=$work/textfile/sarnovik.prom
# SNTP that answers, a UDP port that refuses, one that stays silent, a TCP port that refuses.
"$cli" --timeout 500 --metrics-file "$prom" ntp://127.0.0.1 ntp://127.0.0.1:9 ntp://127.0.0.1:1230 127.0.0.1:1 ||
  fail "sarnovik-cli --metrics-file exited $?"
[ -z "$(find "$work/textfile" -name '.*')" ] || fail "a temporary file was left beside the metrics"
echo "== the file"
cat "$prom"
echo "== promtool check metrics"
promtool check metrics <"$prom" || fail "promtool refuses the metrics"
echo "== promtool check rules"
promtool check rules "$root/dist/prometheus/sarnovik.rules.yml" || fail "promtool refuses the alert rules"

echo "== prometheus-node-exporter, textfile collector on $work/textfile"
"$exporter" --web.listen-address=127.0.0.1:9100 --collector.disable-defaults --collector.textfile \
  --collector.textfile.directory="$work/textfile" >"$work/exporter.log" 2>&1 &
pids+=($!)
scraped=$work/scraped.txt
for _ in $(seq 100); do
  curl -sf http://127.0.0.1:9100/metrics >"$scraped" 2>/dev/null && break
  sleep 0.1
done
[ -s "$scraped" ] || { cat "$work/exporter.log" >&2; fail "node_exporter gave no /metrics"; }
grep '^sarnovik_\|^node_textfile' "$scraped"

expect() { grep -qxF "$1" "$scraped" || fail "node_exporter's /metrics lacks: $1"; }
expect 'node_textfile_scrape_error 0'
expect 'sarnovik_up{protocol="sntp",server="127.0.0.1:123"} 1'
expect 'sarnovik_up{protocol="sntp",server="127.0.0.1:9"} 0'
expect 'sarnovik_up{protocol="sntp",server="127.0.0.1:1230"} 0'
expect 'sarnovik_up{protocol="time-tcp",server="127.0.0.1:1"} 0'
expect 'sarnovik_failure{cause="refused",protocol="sntp",server="127.0.0.1:9"} 1'
expect 'sarnovik_failure{cause="no-answer",protocol="sntp",server="127.0.0.1:1230"} 1'
expect 'sarnovik_failure{cause="refused",protocol="time-tcp",server="127.0.0.1:1"} 1'
expect 'sarnovik_stratum{protocol="sntp",server="127.0.0.1:123"} 2'
expect 'sarnovik_authenticated{protocol="sntp",server="127.0.0.1:123"} 0'
# The server is 0.25 s ahead; the loopback's delay moves that by far less than 50 ms.
offset=$(sed -n 's/^sarnovik_offset_seconds{protocol="sntp",server="127.0.0.1:123"} //p' "$scraped")
python3 -c 'import sys; v = float(sys.argv[1]); sys.exit(0 if abs(v - 0.25) < 0.05 else 1)' "${offset:-x}" ||
  fail "sarnovik_offset_seconds is '$offset', not 0.25 s"
echo "test-metrics: the metrics pass promtool and come back through node_exporter"
