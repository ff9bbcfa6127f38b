#!/usr/bin/env bash
# Formats our C++ sources with the root .clang-format, or with --check lists the files that
# differ from it and fails. clang-format 14 (Debian: clang-format).
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.h' '*.cpp')
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
