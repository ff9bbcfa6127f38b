#!/usr/bin/env bash
# Configures and builds Sarnovik in build/ (or $BUILD_DIR), with any extra CMake arguments.
# --programs: the programs alone (the window and sarnovik-cli), no tests, so that nothing of
# a test framework is needed; what scripts/run.sh builds.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
if [ "${1:-}" = "--programs" ]; then
  shift
  set -- -DSARNOVIK_BUILD_TESTS=OFF "$@"
fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
