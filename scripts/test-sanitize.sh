#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/
# (or $BUILD_DIR) and runs every test there. Leaks that Qt and the system libraries keep
# until exit are listed in tests/lsan.supp; any report in our own code fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${BUILD_DIR:-build-asan}
jobs=${JOBS:-2}
start=$(date +%s)

# Set before the build: the skin packer runs instrumented as one of the build's steps.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1}
. scripts/sanitizer-env.sh
sanitizer_env_preload_tolerant

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSARNOVIK_SANITIZE=ON -DSARNOVIK_BUILD_TESTS=ON "$@" >/dev/null
cmake --build "$build_dir" -j"$jobs"

export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

cd "$build_dir"
status=0
ctest --output-on-failure -j"$jobs" --timeout 300 || status=$?
echo "test-sanitize: $(( $(date +%s) - start )) s in all"
exit $status
