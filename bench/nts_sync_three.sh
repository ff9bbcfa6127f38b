#!/usr/bin/env bash
# `sarnovik-cli --sync` of three NTS servers as a whole process: three chronyd NTS servers on
# loopback (started as the tests start them: tests/support/nts-chronyd.sh, certificates from
# nts-certs.sh), each asked for its key exchange and one authenticated sample (as a sync asks), the
# three votes combined. Beside it `chronyd -Q` with the same three servers (nts, one sample
# each), alternating (ABBA). Prints min/median/max wall time per run and the ratio of the
# medians.
#
# Neither program can set the clock: run it inside a sandbox (CAP_SYS_TIME dropped; this
# script refuses to run while the process may set the time), and sarnovik-cli's road to the
# system's time service points at a bus that does not exist, so its sync ends "not set"
# (exit 3, service-no-answer) after all three servers were measured: the wall time is that
# of measuring three NTS servers and deciding.
#
# Usage: bench/nts_sync_three.sh [RUNS] [BUILD_DIR]      (default 20, build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=in_turn.sh
. bench/in_turn.sh
root=$PWD
runs=${1:-20}
build_dir=${2:-build-bench}
cli=$root/$build_dir/cli/sarnovik-cli
[ -x "$cli" ] || { echo "$cli not built" >&2; exit 2; }
[ -x "$root/$build_dir/cli/sarnovik-cli-nts" ] || { echo "sarnovik-cli-nts not built in $build_dir" >&2; exit 2; }
if capsh --has-b=cap_sys_time 2>/dev/null; then
  echo "this process may set the clock: run it inside a sandbox that drops CAP_SYS_TIME" >&2
  exit 2
fi
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent/no-bus-for-a-bench"

dir=$(mktemp -d /tmp/sarnovik-nts-sync-XXXXXX)
chmod 0755 "$dir"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT

"$root/tests/support/nts-certs.sh" "$dir/certs" >/dev/null 2>&1
mapfile -t ports < <(python3 -c 'import socket
ports = []
while len(ports) < 6:
    s = socket.socket(); s.bind(("127.0.0.1", 0)); p = s.getsockname()[1]; s.close()
    if p not in ports: ports.append(p)
print(*ports, sep="\n")')
ke=("${ports[@]:0:3}") ntp=("${ports[@]:3:3}")
for i in 0 1 2; do
  setsid "$root/tests/support/nts-chronyd.sh" "$dir/server$i" "${ntp[$i]}" "${ke[$i]}" "$dir/certs" \
    >"$dir/server$i.log" 2>&1 &
  pids+=($!)
done
for i in 0 1 2; do
  for _ in $(seq 100); do ss -ltnH "sport = :${ke[$i]}" | grep -q . && break; sleep 0.1; done
  ss -ltnH "sport = :${ke[$i]}" | grep -q . || { cat "$dir/server$i.log" >&2; echo "chronyd $i did not start" >&2; exit 1; }
done

: >"$dir/query.conf"
for i in 0 1 2; do
  printf 'server 127.0.0.1 port %s nts ntsport %s iburst maxsamples 1\n' "${ntp[$i]}" "${ke[$i]}" >>"$dir/query.conf"
done
printf 'ntstrustedcerts %s\n' "$dir/certs/server.pem" >>"$dir/query.conf"
ours=("$cli" --sync --json --ca-file "$dir/certs/server.pem")
for i in 0 1 2; do ours+=("nts://127.0.0.1:${ke[$i]}"); done
theirs=(capsh --drop=cap_sys_time -- -c 'exec chronyd -Q -f "$1" -t 10' chronyd "$dir/query.conf")

# Both must work before anything is timed: three authenticated answers and a clock left alone.
set +e
"${ours[@]}" >"$dir/ours.out" 2>&1
code=$?
set -e
if [ "$code" -ne 3 ] || [ "$(grep -c '^{"host".*"authenticated":true' "$dir/ours.out")" -ne 3 ] ||
   ! grep -q '"synced":false' "$dir/ours.out"; then
  cat "$dir/ours.out" >&2
  echo "sarnovik-cli --sync did not measure the three servers and leave the clock (exit $code)" >&2
  exit 1
fi
"${theirs[@]}" >"$dir/peer.out" 2>&1 && grep -q "System clock wrong by" "$dir/peer.out" \
  || { cat "$dir/peer.out" >&2; echo "chronyd -Q failed" >&2; exit 1; }

for _ in 1 2; do "${ours[@]}" >/dev/null 2>&1 || true; "${theirs[@]}" >/dev/null 2>&1; done  # warm-up
run_a() { "${ours[@]}"; }
run_b() { "${theirs[@]}"; }
in_turn "$runs"

read -r a_min a_med a_max < <(printf '%s\n' "${a[@]}" | stats)
read -r b_min b_med b_max < <(printf '%s\n' "${b[@]}" | stats)
echo "--sync of three NTS servers, whole process, $runs alternating runs each (wall time per run, ms)"
printf '  sarnovik-cli --sync nts:// x3   min %8.3f  median %8.3f  max %8.3f  (goal: median under 1000)\n' "$a_min" "$a_med" "$a_max"
printf '  chronyd -Q (nts) x3             min %8.3f  median %8.3f  max %8.3f\n' "$b_min" "$b_med" "$b_max"
awk -v a="$a_med" -v b="$b_med" 'BEGIN {printf "  ratio sarnovik-cli / chronyd -Q (medians): %.2f\n", a / b}'
