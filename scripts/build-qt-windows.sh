#!/usr/bin/env bash
# Cross-builds a static Qt for 64-bit Windows (qtbase: Core, Gui, Widgets, Test, with the
# windows and offscreen platform plugins) from Debian's own qt6-base source package with
# MinGW-w64, and installs it into a cache folder outside the tree. Qt's host tools (moc,
# rcc, uic) are Debian's, from qt6-base-dev-tools. A second run finds the cache and stops.
#
# Usage: scripts/build-qt-windows.sh        prints the Qt folder on its last line
#   SARNOVIK_QT_WINDOWS_DIR  install folder (default ${XDG_CACHE_HOME:-~/.cache}/sarnovik/qt6-mingw-<version>)
#   SARNOVIK_QT_WORK_DIR     where the source is unpacked and built (default: beside it, removed after)
#   JOBS                     parallel build steps (default: the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null | sed 's/+.*//; s/-.*//')
version=${version:-6.4.2}
cache="${XDG_CACHE_HOME:-$HOME/.cache}/sarnovik"
prefix="${SARNOVIK_QT_WINDOWS_DIR:-$cache/qt6-mingw-$version}"
stamp="$prefix/.sarnovik-qt-complete"

# One build at a time: a second run waits for the first and then finds its result.
mkdir -p "$cache"
exec 8>"$cache/qt6-mingw-$version.lock"
flock 8

if [ -f "$stamp" ] && [ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ]; then
  echo "build-qt-windows: Qt $version for Windows found in $prefix ($(cat "$stamp"))"
  echo "$prefix"
  exit 0
fi

scripts/install-deps.sh qt-windows

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# apt-get source needs a deb-src entry. The only archive used is Debian's own, at the same
# mirror the binary packages come from (its URIs, suites and components, Types deb-src).
if ! apt-get source --print-uris qt6-base >/dev/null 2>&1; then
  src_list=/etc/apt/sources.list.d/sarnovik-debian-src.sources
  main_list=/etc/apt/sources.list.d/debian.sources
  if [ -f "$main_list" ]; then
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*deb/ && /URIs:[^\n]*debian/ && !/URIs:[^\n]*security/ {
           sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$main_list" | $sudo tee "$src_list" >/dev/null
  fi
  if [ ! -s "$src_list" ]; then
    mirror=$(grep -hoE '^deb +(\[[^]]*\] +)?https?://[^ ]+/debian/? ' /etc/apt/sources.list 2>/dev/null \
             | head -n1 | awk '{print $NF}')
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    printf 'Types: deb-src\nURIs: %s\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "${mirror:-http://deb.debian.org/debian}" "$codename" "$codename" | $sudo tee "$src_list" >/dev/null
  fi
  echo "build-qt-windows: added Debian's source archive ($src_list)"
  $sudo apt-get update -qq
fi

work="${SARNOVIK_QT_WORK_DIR:-$cache/qt6-mingw-$version-work}"
rm -rf "$work"
mkdir -p "$work"
start=$SECONDS
echo "build-qt-windows: fetching Debian's qt6-base source into $work"
(cd "$work" && apt-get source -qq qt6-base 2>&1 | grep -v "^W: Download is performed unsandboxed" || true)
src=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'qt6-base-*' | head -n1)
[ -n "$src" ] && [ -x "$src/configure" ] || { echo "build-qt-windows: no qt6-base source in $work" >&2; exit 1; }
fetched=$SECONDS

# The target compiler: MinGW-w64 with the posix thread model (std::thread, as our code uses).
cat >"$work/toolchain.cmake" <<'TOOLCHAIN'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN

# Only what the window and its tests use. Debian's source leaves out the bundled tablet
# header (wintab.h), hence no tablet events. Image formats, fonts and the PNG/zlib/
# harfbuzz/freetype code come from Qt's own bundled copies.
features=(
  -xplatform win32-g++ -qt-host-path /usr
  -release -static -prefix "$prefix"
  -nomake examples -nomake tests
  -no-opengl -no-dbus -no-icu -no-glib -no-feature-tabletevent
  -no-feature-network -no-feature-sql -no-feature-xml -no-feature-printsupport
  -no-feature-concurrent -no-feature-vulkan
  -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -qt-doubleconversion
)
echo "build-qt-windows: configuring qtbase $version (static, MinGW-w64): ${features[*]}"
mkdir -p "$work/build"
(cd "$work/build" && "$src/configure" "${features[@]}" -- \
   -G Ninja \
   -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
   -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
   -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF) >"$work/configure.log" 2>&1 \
  || { tail -n 60 "$work/configure.log" >&2; exit 1; }
configured=$SECONDS

steps=$(ninja -C "$work/build" -n | grep -c '^\[' || true)
echo "build-qt-windows: building $steps steps with ${JOBS:-$(nproc)} jobs (log: $work/build.log)"
ninja -C "$work/build" -j"${JOBS:-$(nproc)}" >"$work/build.log" 2>&1 \
  || { tail -n 60 "$work/build.log" >&2; exit 1; }
built=$SECONDS
ninja -C "$work/build" install >"$work/install.log" 2>&1 \
  || { tail -n 40 "$work/install.log" >&2; exit 1; }

took="fetch $((fetched - start)) s, configure $((configured - fetched)) s, build $((built - configured)) s"
echo "qtbase $version static MinGW-w64, $steps steps; $took" >"$stamp"
rm -rf "$work"
echo "build-qt-windows: installed in $prefix ($(du -sh "$prefix" | cut -f1)); $took"
echo "$prefix"
