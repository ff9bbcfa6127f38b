#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Sarnovik need.
# Only what is missing is installed, so a second run is quick and needs no network.
# Usage: scripts/install-deps.sh [build|test|nts|metrics|windows|qt-windows|openssl-windows|fuzz|format|
#                                 release]...
#        (default: build)
set -euo pipefail

# qt6-l10n-tools: lupdate and lrelease, for the window's English catalogue (here, and in the
# qt-windows group: the Windows window compiles it in with the host's tools).
build_pkgs=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools qt6-l10n-tools
            libgl-dev libcap-dev libcap2-bin libsystemd-dev fonts-wqy-microhei tzdata nlohmann-json3-dev
            qt6-translations-l10n libssl-dev)
test_pkgs=(googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth imagemagick x11-utils openbox
           openbsd-inetd rdate sntp iproute2 procps dbus-daemon systemd monitoring-plugins-basic)
# dbus-daemon: the tests' private system bus; systemd: systemd-analyze verify for the units
# (installing it starts nothing where systemd is not the init, and policy-rc.d keeps
# services from starting).
# sntp: a peer of the SNTP bench (it only prints). chrony, the other peer, comes with the
# nts group below, behind a policy-rc.d that keeps its service from starting; the bench
# runs it as chronyd -Q only.
# x11-utils (xwininfo, xprop) and openbox: the window's boxes are checked where X shows
# them, with and without a window manager.
# googletest: its sources, built with the cross compiler; wine: the /usr/bin/wine launcher;
# util-linux: flock and unshare for the test runs; openbsd-inetd, iproute2 and python3 for
# the side-by-side comparison of the two CLIs.
windows_pkgs=(cmake ninja-build g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 googletest nlohmann-json3-dev
              wine wine64 util-linux openbsd-inetd iproute2 python3)
# Qt for Windows from Debian's qt6-base source (scripts/build-qt-windows.sh): dpkg-dev for
# apt-get source, Debian's Qt host tools and CMake files, the MinGW-w64 compilers, perl for
# Qt's header sync; xvfb, xauth, imagemagick and the CJK font to run and look at the window
# under wine.
qt_windows_pkgs=(dpkg-dev xz-utils perl python3 cmake ninja-build qt6-base-dev qt6-base-dev-tools qt6-l10n-tools
                 g++-mingw-w64-x86-64 gcc-mingw-w64-x86-64 binutils-mingw-w64-x86-64
                 wine wine64 xvfb xauth imagemagick fonts-wqy-microhei qt6-translations-l10n)
# The Windows release (scripts/package-windows.sh, scripts/test-windows-zip.sh): Qt's
# translations to compile in, zip, pefile to read the version record back, and what the
# window is run with under wine (scripts/run-window.sh).
release_pkgs=(qt6-translations-l10n zip unzip python3-pefile xdotool xvfb imagemagick openbsd-inetd iproute2
              libqt6core6 libcap2-bin)
fuzz_pkgs=(clang-14 libclang-rt-14-dev)
# NTS: chronyd is the tests' NTS server (run as chronyd -x, never disciplining the clock),
# faketime gives it a known offset, openssl makes the certificates of the Windows leg.
# chrony's own service must never start: it is installed behind a policy-rc.d that
# refuses every service start.
nts_pkgs=(chrony faketime openssl libssl-dev libcap2-bin)
# Metrics (scripts/test-metrics.sh): promtool (in prometheus) checks the metrics text and
# the alert rules; node_exporter reads the program's file with its textfile collector. Both
# bring a service that must never start: they are installed behind the same policy-rc.d
# as chrony; the test runs its own node_exporter on loopback in a namespace.
metrics_pkgs=(prometheus prometheus-node-exporter curl iproute2 util-linux)
# OpenSSL for Windows from Debian's openssl source (scripts/build-openssl-windows.sh).
openssl_windows_pkgs=(dpkg-dev perl make gcc-mingw-w64-x86-64 binutils-mingw-w64-x86-64)
format_pkgs=(clang-format)

wanted=()
[ $# -eq 0 ] && set -- build
for group in "$@"; do
  case "$group" in
    build) wanted+=("${build_pkgs[@]}") ;;
    test) wanted+=("${build_pkgs[@]}" "${test_pkgs[@]}" "${nts_pkgs[@]}") ;;
    nts) wanted+=("${nts_pkgs[@]}") ;;
    metrics) wanted+=("${metrics_pkgs[@]}") ;;
    windows) wanted+=("${windows_pkgs[@]}") ;;
    qt-windows) wanted+=("${qt_windows_pkgs[@]}") ;;
    openssl-windows) wanted+=("${openssl_windows_pkgs[@]}") ;;
    fuzz) wanted+=("${fuzz_pkgs[@]}") ;;
    format) wanted+=("${format_pkgs[@]}") ;;
    release) wanted+=("${release_pkgs[@]}") ;;
    *) echo "install-deps: unknown group '$group' (build, test, nts, metrics, windows, qt-windows, openssl-windows, fuzz," \
            "format, release)" >&2
       exit 2 ;;
  esac
done

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
# Packages that bring a service (chrony, prometheus, prometheus-node-exporter) must not start
# it: Debian's maintainer scripts ask policy-rc.d first, and 101 means "not allowed". One is
# written where none is in place.
with_service=$(printf '%s\n' "${missing[@]}" | grep -xE 'chrony|prometheus|prometheus-node-exporter' || true)
if [ -n "$with_service" ] && [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\n# No service starts on package installation.\nexit 101\n' | $sudo tee /usr/sbin/policy-rc.d >/dev/null
  $sudo chmod 755 /usr/sbin/policy-rc.d
fi
if [ -n "$with_service" ] && ! grep -qE '^[[:space:]]*exit 101' /usr/sbin/policy-rc.d; then
  echo "install-deps: /usr/sbin/policy-rc.d does not refuse service starts (exit 101);" \
       "$(echo $with_service) not installed" >&2
  exit 1
fi
$sudo apt-get update -qq
# inetd must not start its services on install: our tests start their own on loopback.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
