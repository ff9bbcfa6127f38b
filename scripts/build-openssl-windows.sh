#!/usr/bin/env bash
# Cross-builds OpenSSL's static libraries (libssl, libcrypto) for 64-bit Windows from
# Debian's own openssl source package with MinGW-w64, and installs headers and libraries
# into a cache folder outside the tree. A second run finds the cache and stops at once.
#
# Usage: scripts/build-openssl-windows.sh   prints the OpenSSL folder on its last line
#   SARNOVIK_OPENSSL_WINDOWS_DIR  install folder
#                                 (default ${XDG_CACHE_HOME:-~/.cache}/sarnovik/openssl-mingw-<version>)
#   JOBS                          parallel build steps (default: the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."

cache="${XDG_CACHE_HOME:-$HOME/.cache}/sarnovik"
# Static libraries only: no DLLs to carry beside the programs, no engines or modules to
# load at run time, no command-line program and no tests. The NTS client needs TLS 1.3
# with ECDHE and RSA, ECDSA or EdDSA certificates, SHA-2, AES (GCM, SIV) and CMAC; what no
# part of it uses is left out, and it is compiled for size, so that the window stays within
# its bound.
features=(no-shared no-tests no-module no-engine no-dso no-legacy no-capieng no-afalgeng
          no-aria no-bf no-blake2 no-camellia no-cast no-cms no-comp no-ct no-des no-dh no-dsa no-dtls
          no-ec2m no-gost no-idea no-md4 no-mdc2 no-ocb no-ocsp no-rc2 no-rc4 no-rc5 no-rmd160 no-scrypt
          no-seed no-siphash no-sm2 no-sm3 no-sm4 no-srp no-srtp no-ssl3 no-tls1 no-tls1_1 no-ts
          no-whirlpool no-ui-console -Os)
# A build already in the cache is used as it is (the toolchain file takes the newest too),
# without asking apt which version Debian's source archive holds now.
if [ -z "${SARNOVIK_OPENSSL_WINDOWS_DIR:-}" ]; then
  found=$(ls -d "$cache"/openssl-mingw-*/.sarnovik-openssl-complete 2>/dev/null | sort -V | tail -n1 || true)
  if [ -n "$found" ] && [ -f "$(dirname "$found")/lib/libssl.a" ] && grep -qxF "features: ${features[*]}" "$found"; then
    echo "build-openssl-windows: found in $(dirname "$found") ($(cat "$found"))"
    dirname "$found"
    exit 0
  fi
fi

# The version is the source package's, which apt-get source fetches (Debian's source
# archive may trail the binary packages by a release).
if ! dpkg-query -W -f='${Status}' dpkg-dev 2>/dev/null | grep -q 'ok installed'; then
  scripts/install-deps.sh openssl-windows
fi
# shellcheck source=debian-source.sh
. scripts/debian-source.sh
debian_source_archive openssl
version=$(apt-cache showsrc --only-source openssl 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n1 |
          sed 's/-.*//')
version=${version:-3.0}
prefix="${SARNOVIK_OPENSSL_WINDOWS_DIR:-$cache/openssl-mingw-$version}"
stamp="$prefix/.sarnovik-openssl-complete"

# One build at a time: a second run waits for the first and then finds its result.
mkdir -p "$cache"
exec 8>"$cache/openssl-mingw-$version.lock"
flock 8

if [ -f "$stamp" ] && [ -f "$prefix/lib/libssl.a" ] && [ -f "$prefix/lib/libcrypto.a" ] &&
   grep -qxF "features: ${features[*]}" "$stamp"; then
  echo "build-openssl-windows: OpenSSL $version for Windows found in $prefix ($(cat "$stamp"))"
  echo "$prefix"
  exit 0
fi

scripts/install-deps.sh openssl-windows

work="$cache/openssl-mingw-$version-work"
rm -rf "$work"
mkdir -p "$work"
start=$SECONDS
echo "build-openssl-windows: fetching Debian's openssl source into $work"
(cd "$work" && apt-get source -qq "openssl=$(apt-cache showsrc --only-source openssl | sed -n 's/^Version: //p' | sort -V | tail -n1)" 2>&1 | grep -v "^W: Download is performed unsandboxed" || true)
src=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'openssl-*' | head -n1)
[ -n "$src" ] && [ -f "$src/Configure" ] || { echo "build-openssl-windows: no openssl source in $work" >&2; exit 1; }
fetched=$SECONDS

options=(mingw64 --cross-compile-prefix=x86_64-w64-mingw32- --prefix="$prefix" --openssldir="$prefix/ssl"
         --libdir=lib "${features[@]}")
echo "build-openssl-windows: configuring openssl $version: ${options[*]}"
(cd "$src" && CC=gcc-posix CXX=g++-posix ./Configure "${options[@]}") >"$work/configure.log" 2>&1 \
  || { tail -n 40 "$work/configure.log" >&2; exit 1; }
configured=$SECONDS

echo "build-openssl-windows: building with ${JOBS:-$(nproc)} jobs (log: $work/build.log)"
make -C "$src" -j"${JOBS:-$(nproc)}" build_libs >"$work/build.log" 2>&1 \
  || { tail -n 40 "$work/build.log" >&2; exit 1; }
built=$SECONDS
rm -rf "$prefix/include" "$prefix/lib" "$stamp"  # nothing of a build with other features stays
make -C "$src" install_dev >"$work/install.log" 2>&1 || { tail -n 40 "$work/install.log" >&2; exit 1; }

took="fetch $((fetched - start)) s, configure $((configured - fetched)) s, build $((built - configured)) s"
printf 'openssl %s static MinGW-w64; %s\nfeatures: %s\n' "$version" "$took" "${features[*]}" >"$stamp"
rm -rf "$work"
echo "build-openssl-windows: installed in $prefix ($(du -sh "$prefix" | cut -f1)); $took"
echo "$prefix"
