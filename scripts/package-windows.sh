#!/usr/bin/env bash
# Builds the portable Windows release: sarnovik.exe and sarnovik-cli.exe cross-built with
# MinGW-w64 (Release, linked statically with the Qt of scripts/build-qt-windows.sh and with
# Qt's translations compiled in, stripped), packed in a zip with the README and the licence
# texts of Sarnovik and of everything linked into the programs (Qt, OpenSSL, the MinGW-w64
# runtime). Prints the zip's path on its last line. Nothing is installed on Windows: the
# programs run from wherever the zip is unpacked.
# Usage: scripts/package-windows.sh   (BUILD_DIR_RELEASE, default build-windows-release;
#        SARNOVIK_QT_WINDOWS_DIR as for scripts/build-qt-windows.sh; JOBS, default 2)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build="$root/${BUILD_DIR_RELEASE:-build-windows-release}"
# The largest sarnovik.exe we release, in bytes.
max_exe_bytes=$((25 * 1000 * 1000))

scripts/install-deps.sh windows qt-windows release
# Waits for a Qt build under way and finds its result (or builds it, the first time).
qt_dir=$(scripts/build-qt-windows.sh | tail -n1)
# OpenSSL for the NTS client, from its cache folder (built the first time).
openssl_dir=$(scripts/build-openssl-windows.sh | tail -n1)

version=$(sed -n 's/^set(SARNOVIK_VERSION_TEXT "\([^"]*\)".*/\1/p' version/CMakeLists.txt)
name="Sarnovik-$version-windows-x64"

if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
fi
start=$SECONDS
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DSARNOVIK_BUILD_TESTS=OFF -DSARNOVIK_BUILD_GUI=ON \
      -DSARNOVIK_EMBED_QT_TRANSLATIONS=ON -DSARNOVIK_QT_WINDOWS_DIR="$qt_dir" \
      -DSARNOVIK_OPENSSL_WINDOWS_DIR="$openssl_dir" >/dev/null
# The skin packer runs under wine while building, with the build's own prefix.
WINEDEBUG=-all ninja -C "$build" -j"${JOBS:-2}" sarnovik sarnovik-cli
built=$SECONDS

stage="$build/package/$name"
rm -rf "$build/package"
mkdir -p "$stage/licenses"
for exe in app/sarnovik.exe cli/sarnovik-cli.exe; do
  x86_64-w64-mingw32-strip --strip-all -o "$stage/$(basename "$exe")" "$build/$exe"
done
exe_bytes=$(stat -c %s "$stage/sarnovik.exe")
if [ "$exe_bytes" -gt "$max_exe_bytes" ]; then
  echo "package-windows: sarnovik.exe is $exe_bytes bytes, more than $max_exe_bytes" >&2
  exit 1
fi

# Texts for Windows readers: CRLF line ends.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
crlf README.md "$stage/README.md"
crlf LICENSE "$stage/LICENSE.txt"

# Qt as linked in is Debian's qt6-base, cross-built (scripts/build-qt-windows.sh) with its
# bundled zlib, libpng, libjpeg, FreeType, HarfBuzz, PCRE2 and double-conversion: Debian's
# copyright file of that source names each part with its licence. The licences it refers
# to by their common name go beside it.
qt_copyright=/usr/share/doc/libqt6core6/copyright
[ -f "$qt_copyright" ] || { echo "package-windows: $qt_copyright missing (libqt6core6)" >&2; exit 1; }
crlf "$qt_copyright" "$stage/licenses/Qt-and-bundled-libraries.txt"
common=$(grep -oE '/usr/share/common-licenses/[A-Za-z0-9.+_-]*[A-Za-z0-9+]' "$qt_copyright" | sort -u)
# The MinGW-w64 runtime (C runtime start-up, winpthreads) is linked in as well.
crlf /usr/share/doc/mingw-w64-common/copyright "$stage/licenses/MinGW-w64-runtime.txt"
third_party=("Qt-and-bundled-libraries.txt: Qt $(dpkg-query -W -f='${Version}' libqt6core6), from Debian's qt6-base source"
             "MinGW-w64-runtime.txt: the MinGW-w64 runtime and winpthreads")
# OpenSSL, when the build links it.
if grep -qE '^OPENSSL_(CRYPTO|SSL)_LIBRARY:[A-Z]+=.+' "$build/CMakeCache.txt" 2>/dev/null; then
  openssl_root=$(sed -n 's/^OPENSSL_INCLUDE_DIR:[A-Z]*=\(.*\)\/include$/\1/p' "$build/CMakeCache.txt")
  openssl_licence=""
  for f in "$openssl_root/LICENSE.txt" "$openssl_root/share/doc/openssl/LICENSE.txt" /usr/share/doc/libssl3/copyright; do
    [ -n "$f" ] && [ -f "$f" ] && { openssl_licence=$f; break; }
  done
  [ -n "$openssl_licence" ] || { echo "package-windows: OpenSSL is linked but its licence was not found" >&2; exit 1; }
  crlf "$openssl_licence" "$stage/licenses/OpenSSL.txt"
  common+=$'\n/usr/share/common-licenses/Apache-2.0'
  third_party+=("OpenSSL.txt: OpenSSL (Apache License 2.0)")
fi
for path in $(sort -u <<<"$common"); do
  [ -f "$path" ] && crlf "$path" "$stage/licenses/$(basename "$path").txt"
done
{
  echo "Sarnovik $version for Windows (64-bit), portable: unpack anywhere and start sarnovik.exe."
  echo
  echo "Sarnovik is free software under the GNU General Public License, version 3 or later"
  echo "(LICENSE.txt). The programs contain, linked in statically (Qt in sarnovik.exe alone):"
  for t in "${third_party[@]}"; do echo "  licenses/$t"; done
  echo
  echo "The licence texts those files refer to by name are in licenses/ as well:"
  for path in $(sort -u <<<"$common"); do [ -f "$path" ] && echo "  licenses/$(basename "$path").txt"; done
  echo
  echo "Qt's source is Debian's qt6-base source package, version"
  echo "$(dpkg-query -W -f='${Version}' libqt6core6) (apt-get source qt6-base=$(dpkg-query -W -f='${Version}' libqt6core6))."
} | sed 's/$/\r/' >"$stage/licenses/README.txt"

zip_path="$build/$name.zip"
rm -f "$zip_path"
(cd "$build/package" && zip -q -X -r -9 "$zip_path" "$name")
echo "package-windows: built in $((built - start)) s; sarnovik.exe $exe_bytes bytes," \
     "sarnovik-cli.exe $(stat -c %s "$stage/sarnovik-cli.exe") bytes, zip $(stat -c %s "$zip_path") bytes" \
     "($(unzip -Z1 "$zip_path" | grep -vc '/$') files)"
echo "$zip_path"
