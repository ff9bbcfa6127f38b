#!/usr/bin/env bash
# One NTS query as a whole process, key exchange included: `sarnovik-cli nts://...` beside
# `chronyd -Q` with `nts` against chronyd as an NTS server on loopback (started here as the
# tests start it: tests/support/nts-chronyd.sh, certificates from nts-certs.sh), alternating
# (ABBA). Prints min/median/max wall time per run and the ratio of the medians. Neither
# program can set the clock: sarnovik-cli only prints, chronyd -Q only measures, and both run
# with CAP_SYS_TIME dropped. Run it inside a namespace of its own, loopback only.
#
# Usage: bench/nts_whole_process.sh [RUNS] [BUILD_DIR]      (default 40, build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=in_turn.sh
. bench/in_turn.sh
root=$PWD
runs=${1:-40}
build_dir=${2:-build-bench}
cli=$root/$build_dir/cli/sarnovik-cli
[ -x "$cli" ] || { echo "$cli not built" >&2; exit 2; }
[ -x "$root/$build_dir/cli/sarnovik-cli-nts" ] || { echo "sarnovik-cli-nts not built in $build_dir" >&2; exit 2; }

dir=$(mktemp -d /tmp/sarnovik-nts-bench-XXXXXX)
chmod 0755 "$dir"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill -- "-$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

"$root/tests/support/nts-certs.sh" "$dir/certs" >/dev/null 2>&1
read -r ke_port ntp_port < <(python3 -c 'import socket
ports = []
while len(ports) < 2:
    s = socket.socket(); s.bind(("127.0.0.1", 0)); p = s.getsockname()[1]; s.close()
    if p not in ports: ports.append(p)
print(*ports)')
setsid "$root/tests/support/nts-chronyd.sh" "$dir/server" "$ntp_port" "$ke_port" "$dir/certs" >"$dir/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do ss -ltnH "sport = :$ke_port" | grep -q . && break; sleep 0.1; done
ss -ltnH "sport = :$ke_port" | grep -q . || { cat "$dir/server.log" >&2; echo "chronyd did not start" >&2; exit 1; }

printf 'server 127.0.0.1 port %s nts ntsport %s iburst maxsamples 1\nntstrustedcerts %s\n' \
  "$ntp_port" "$ke_port" "$dir/certs/server.pem" >"$dir/query.conf"
ours=("$cli" --ca-file "$dir/certs/server.pem" "nts://127.0.0.1:$ke_port")
theirs=(capsh --drop=cap_sys_time -- -c 'exec chronyd -Q -f "$1" -t 10' chronyd "$dir/query.conf")

# Both must work before anything is timed.
"${ours[@]}" >/dev/null || { echo "sarnovik-cli failed" >&2; exit 1; }
"${theirs[@]}" >"$dir/peer.out" 2>&1 && grep -q "System clock wrong by" "$dir/peer.out" \
  || { cat "$dir/peer.out" >&2; echo "chronyd -Q failed" >&2; exit 1; }

for _ in 1 2 3; do "${ours[@]}" >/dev/null; "${theirs[@]}" >/dev/null 2>&1; done  # warm-up
run_a() { "${ours[@]}"; }
run_b() { "${theirs[@]}"; }
in_turn "$runs"

read -r a_min a_med a_max < <(printf '%s\n' "${a[@]}" | stats)
read -r b_min b_med b_max < <(printf '%s\n' "${b[@]}" | stats)
echo "one NTS query with its key exchange, whole process, $runs alternating runs each (wall time per run, ms)"
printf '  sarnovik-cli nts://127.0.0.1   min %8.3f  median %8.3f  max %8.3f  (goal: median under 100)\n' "$a_min" "$a_med" "$a_max"
printf '  chronyd -Q (nts)               min %8.3f  median %8.3f  max %8.3f\n' "$b_min" "$b_med" "$b_max"
awk -v a="$a_med" -v b="$b_med" 'BEGIN {printf "  ratio sarnovik-cli / chronyd -Q (medians): %.2f\n", a / b}'
