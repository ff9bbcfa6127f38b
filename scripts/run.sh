#!/usr/bin/env bash
# Installs what the programs need, builds them (no tests), and starts the Sarnovik window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
scripts/build.sh --programs
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat <<'MSG'
No display found, so the window cannot open here.
On a server, use the command-line front end instead, for example:
  build/cli/sarnovik-cli 127.0.0.1          # print the server's time beside the system time
  build/cli/sarnovik-cli --help
MSG
  exit 0
fi
exec build/app/sarnovik
