#!/usr/bin/env bash
# Many hosts in one run: sarnovik-cli asks 200 hosts on loopback, a mix of good, refused
# and silent servers, with a short read bound. Prints min/median/max wall time of the run
# with every host at once (--jobs 200), with the default bound (32 at once), one at a time
# (--jobs 1, the sum of the queries), and of the slowest single query (one silent host).
# Print only: the clock is never set.
#
# Usage: bench/many_hosts.sh [RUNS] [BUILD_DIR]      (default 5, build-bench)
# The servers: one Python process on 127.0.0.1 (answers the time), 127.0.0.2 (accepts and
# says nothing) at one port; 127.0.0.3 at that port refuses (nothing listens there).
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
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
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
     "$(grep -c EIdReadTimeout "$work/out.json") silent, $(wc -l <"$work/out.json") lines"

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
