#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ (or $BUILD_DIR) and runs each for a
# bounded time, starting from the seed corpus in fuzz/corpus/. Fails on any finding
# (crash, hang, leak, sanitizer report); the input that caused it is left in
# $BUILD_DIR/artifacts/.
#   FUZZ_SECONDS  time per target (default 60)
#   FUZZ_TARGETS  which targets (default: server_reply host nts_ke nts_reply)
# fuzz_host makes its own network namespace and needs root; it refuses to run without it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-server_reply host nts_ke nts_reply}
cxx=${CXX_FUZZ:-$(command -v clang++-14 || command -v clang++ || true)}
[ -n "$cxx" ] || { echo "fuzz: clang++ not found (Debian: clang-14 libclang-rt-14-dev)" >&2; exit 2; }

cmake -S fuzz -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build_dir" -j"${JOBS:-2}"

mkdir -p "$build_dir/artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
. scripts/sanitizer-env.sh
sanitizer_env_preload_tolerant
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for t in $targets; do
  work="$build_dir/corpus-$t"  # grows across runs; the seeds stay as checked in
  mkdir -p "$work"
  max_len=4096
  [ "$t" = host ] && max_len=1024
  echo "== fuzz_$t: ${seconds} s"
  log="$build_dir/fuzz_$t.log"
  if "$build_dir/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=$max_len \
       -print_final_stats=1 -artifact_prefix="$build_dir/artifacts/$t-" \
       "$work" "$root/fuzz/corpus/$t" >"$log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
  else
    status=1
    echo "fuzz_$t: FINDING (log: $log)"
    grep -E 'ERROR|fuzz_|SUMMARY|Test unit written' "$log" | head -20
  fi
done
exit $status
