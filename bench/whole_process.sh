#!/usr/bin/env bash
# The whole process beside rdate: `sarnovik-cli 127.0.0.1` and `rdate -p 127.0.0.1` against
# inetd's built-in time service, alternating (ABBA) so that machine noise hits both alike.
# Prints min/median/max wall time per run and the ratio of the medians, then checks that
# both report the same second. Print only: neither program is ever asked to set the clock.
#
# Usage: bench/whole_process.sh [RUNS] [BUILD_DIR]      (default 200, build-bench)
# If nothing listens on 127.0.0.1:37, an inetd of our own is started for the run and
# stopped at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=in_turn.sh
. bench/in_turn.sh
runs=${1:-200}
build_dir=${2:-build-bench}
cli=$PWD/$build_dir/cli/sarnovik-cli
rdate=$(command -v rdate || echo /usr/sbin/rdate)
inetd=$(command -v inetd || echo /usr/sbin/inetd)
[ -x "$cli" ] || { echo "$cli not built" >&2; exit 2; }
[ -x "$rdate" ] || { echo "rdate not installed (Debian: rdate)" >&2; exit 2; }

inetd_pid=""
conf=""
cleanup() {
  if [ -n "$inetd_pid" ]; then kill "$inetd_pid" 2>/dev/null || true; wait "$inetd_pid" 2>/dev/null || true; fi
  if [ -n "$conf" ]; then rm -f "$conf"; fi
}
trap cleanup EXIT

listening() { ss -ltnH 'sport = :37' | grep -q '127.0.0.1:37'; }
if listening; then
  echo "time service: already listening on 127.0.0.1:37"
else
  [ -x "$inetd" ] || { echo "inetd not installed (Debian: openbsd-inetd)" >&2; exit 2; }
  conf=$(mktemp /tmp/sarnovik-inetd-XXXXXX.conf)
  printf '127.0.0.1:time\tstream\ttcp\tnowait\troot\tinternal\n' >"$conf"
  "$inetd" -d "$conf" >/dev/null 2>&1 &
  inetd_pid=$!
  for _ in $(seq 50); do listening && break; sleep 0.1; done
  listening || { echo "inetd did not start" >&2; exit 1; }
  echo "time service: our own inetd (pid $inetd_pid) on 127.0.0.1:37"
fi

# Both must work before anything is timed.
"$cli" 127.0.0.1 >/dev/null
"$rdate" -p 127.0.0.1 >/dev/null

for _ in $(seq 10); do "$cli" 127.0.0.1 >/dev/null; "$rdate" -p 127.0.0.1 >/dev/null; done  # warm-up
run_a() { "$cli" 127.0.0.1; }
run_b() { "$rdate" -p 127.0.0.1; }
in_turn "$runs"

read -r a_min a_med a_max < <(printf '%s\n' "${a[@]}" | stats)
read -r b_min b_med b_max < <(printf '%s\n' "${b[@]}" | stats)
echo "whole process, $runs alternating runs each (wall time per run, ms)"
printf '  sarnovik-cli 127.0.0.1   min %7.3f  median %7.3f  max %7.3f\n' "$a_min" "$a_med" "$a_max"
printf '  rdate -p 127.0.0.1       min %7.3f  median %7.3f  max %7.3f\n' "$b_min" "$b_med" "$b_max"
awk -v a="$a_med" -v b="$b_med" 'BEGIN {printf "  ratio sarnovik-cli / rdate (medians): %.2f  (goal: at most 0.90)\n", a / b}'

# The same second: the server's count less 1900..1970 against rdate's date. A second may
# tick between the two queries, so a few tries are allowed.
same=no
for _ in 1 2 3 4 5; do
  count=$("$cli" --json 127.0.0.1 | sed -n 's/.*"count":\([0-9]*\).*/\1/p')
  theirs=$(date -d "$("$rdate" -p 127.0.0.1 | sed 's/^rdate: \[[^]]*\][[:space:]]*//')" +%s)
  ours=$(( count - 2208988800 ))
  if [ "$ours" -eq "$theirs" ]; then same=yes; break; fi
done
echo "  same second: $same (sarnovik-cli $ours, rdate $theirs, Unix seconds)"
[ "$same" = yes ]
