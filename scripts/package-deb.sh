#!/usr/bin/env bash
# Builds the Debian package sarnovik_<version>_<arch>.deb from debian/: installs what
# building needs (debian/control's Build-Depends, with apt-get), copies the tree as it is
# (tracked and new files, no build folders) into a scratch folder, runs
# dpkg-buildpackage -b -us -uc there, and prints the .deb's path on its last line.
# The package's version is the program's (SARNOVIK_VERSION_TEXT in version/CMakeLists.txt);
# the build stops when debian/changelog or the AppStream release says another.
# Usage: scripts/package-deb.sh      (OUT_DIR, default build-deb; JOBS, default 2)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out="$root/${OUT_DIR:-build-deb}"
metainfo=app/resources/com.quorvelin.sarnovik.metainfo.xml

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
need=()
for p in dpkg-dev debhelper build-essential; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "package-deb: installing ${need[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
if ! dpkg-checkbuilddeps debian/control 2>/dev/null; then
  echo "package-deb: installing the build dependencies of debian/control"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get build-dep -y -qq --no-install-recommends "$root" >/dev/null
fi

version=$(sed -n 's/^set(SARNOVIK_VERSION_TEXT "\([^"]*\)".*/\1/p' version/CMakeLists.txt)
[ -n "$version" ] || { echo "package-deb: no SARNOVIK_VERSION_TEXT in version/CMakeLists.txt" >&2; exit 1; }
in_changelog=$(dpkg-parsechangelog -l debian/changelog -S Version)
if [ "$in_changelog" != "$version" ]; then
  echo "package-deb: debian/changelog says $in_changelog, the program is $version (dch -v $version)" >&2
  exit 1
fi
grep -q "<release version=\"$version\"" "$metainfo" \
  || { echo "package-deb: $metainfo has no <release version=\"$version\">" >&2; exit 1; }

# The tree as it is, without build folders and Git's own: dpkg-buildpackage writes its
# results beside the source folder, so that folder sits inside $out.
src="$out/sarnovik-$version"
rm -rf "$out"
mkdir -p "$src"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$root" ls-files -z --cached --others --exclude-standard \
    | while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done \
    | tar --null -T - -cf - | tar -xf - -C "$src"
else
  tar --exclude='./build*' --exclude='./out' -cf - . | tar -xf - -C "$src"
fi

# ccache when it is there, as for every build of the project.
if command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
fi
start=$SECONDS
echo "package-deb: dpkg-buildpackage -b -us -uc in $src (log: $out/build.log)"
if ! (cd "$src" && DEB_BUILD_OPTIONS="parallel=${JOBS:-2}${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}" \
        dpkg-buildpackage -b -us -uc) >"$out/build.log" 2>&1; then
  tail -n 60 "$out/build.log" >&2
  exit 1
fi
deb="$out/sarnovik_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "package-deb: $deb was not made" >&2; exit 1; }
echo "package-deb: built in $((SECONDS - start)) s; $(du -k "$deb" | cut -f1) KiB," \
     "installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
echo "$deb"
