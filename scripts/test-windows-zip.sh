#!/usr/bin/env bash
# Takes the portable Windows release as a user would: unpacks the zip into a folder named
# as a user might name it (a space and Chinese in it) and runs it in a fresh wine prefix.
#   the zip holds sarnovik.exe, sarnovik-cli.exe, the README and the licence texts (OpenSSL's
#   too when a program carries OpenSSL); sarnovik.exe is at most 25 MB;
#   both programs carry the program's version in their version record;
#   sarnovik-cli.exe --version, and a query of inetd's time service on 127.0.0.1;
#   sarnovik.exe shows its window (scripts/run-window.sh: get time, the busy box, closed);
#   nothing was written beside the programs: the folder is as it was unpacked.
# The programs run only inside network namespaces of their own (loopback only) without
# the right to set the clock. Needs root.
# Usage: scripts/test-windows-zip.sh ZIP [OUT_DIR]   (OUT_DIR default build-windows-release/zip-run)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
zip=$(realpath "${1:?usage: test-windows-zip.sh ZIP [OUT_DIR]}")
out=$(realpath -m "${2:-build-windows-release/zip-run}")
[ "$(id -u)" -eq 0 ] || { echo "test-windows-zip: needs root (namespaces)" >&2; exit 2; }
scripts/install-deps.sh windows release
max_exe_bytes=$((25 * 1000 * 1000))
text_version=$(sed -n 's/^set(SARNOVIK_VERSION_TEXT "\([^"]*\)".*/\1/p' version/CMakeLists.txt)
file_version=$(sed -n 's/^project(Sarnovik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

fail=0
bad() { echo "test-windows-zip: $*" >&2; fail=1; }
confined() {
  unshare --net capsh --drop=cap_sys_time -- -c 'ip link set lo up && exec "$@"' confined "$@"
}

rm -rf "$out"
place="$out/下载/Sarnovik 绿色版"
mkdir -p "$place"
(cd "$place" && unzip -q "$zip")
dir=$(find "$place" -mindepth 1 -maxdepth 1 -type d | head -n1)
[ -n "$dir" ] || { echo "test-windows-zip: the zip holds no folder" >&2; exit 1; }
echo "== unpacked into $dir"

echo "== contents"
for f in sarnovik.exe sarnovik-cli.exe README.md LICENSE.txt licenses/README.txt \
         licenses/Qt-and-bundled-libraries.txt licenses/LGPL-3.txt licenses/GPL-3.txt \
         licenses/MinGW-w64-runtime.txt; do
  [ -s "$dir/$f" ] || bad "missing $f"
done
for exe in sarnovik.exe sarnovik-cli.exe; do
  if grep -aqE 'OpenSSL [0-9]+\.[0-9]+\.[0-9]+' "$dir/$exe"; then
    [ -s "$dir/licenses/OpenSSL.txt" ] && [ -s "$dir/licenses/Apache-2.0.txt" ] \
      || bad "$exe carries OpenSSL, the zip lacks its licence"
  fi
done
exe_bytes=$(stat -c %s "$dir/sarnovik.exe")
echo "sarnovik.exe $exe_bytes bytes, sarnovik-cli.exe $(stat -c %s "$dir/sarnovik-cli.exe") bytes," \
     "zip $(stat -c %s "$zip") bytes"
[ "$exe_bytes" -le "$max_exe_bytes" ] || bad "sarnovik.exe is larger than $max_exe_bytes bytes"
x86_64-w64-mingw32-objdump -h "$dir/sarnovik.exe" | grep -q '\.debug' && bad "sarnovik.exe is not stripped"

echo "== version records"
for exe in sarnovik.exe sarnovik-cli.exe; do
  # Debian's python3-pefile, for Debian's python3 (another python3 may come first in PATH).
  /usr/bin/python3 - "$dir/$exe" "$file_version" <<'PY' || bad "$exe: version record"
import sys
import pefile

path, want = sys.argv[1], sys.argv[2]
pe = pefile.PE(path, fast_load=True)
pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
fixed = pe.VS_FIXEDFILEINFO[0]
parts = [fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF]
strings = {}
for info in pe.FileInfo[0]:
    if info.Key == b"StringFileInfo":
        for table in info.StringTable:
            strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
print(f"{path.rsplit('/', 1)[-1]}: {'.'.join(map(str, parts))}, {strings}")
want_parts = [int(p) for p in want.split(".")]
want_parts += [0] * (4 - len(want_parts))
assert parts == want_parts, parts
assert strings.get("FileVersion") == want and strings.get("ProductVersion") == want, strings
PY
done

# What was unpacked, to tell afterwards whether the programs wrote anything beside themselves.
listing() { (cd "$place" && find . -printf '%p %y %s %T@\n' | sort); }
listing >"$out/unpacked.txt"

echo "== sarnovik.exe in a fresh wine prefix ($out/wineprefix)"
scripts/run-window.sh --windows "$dir/sarnovik.exe" --wineprefix "$out/wineprefix" "$out/window" \
  || bad "sarnovik.exe did not run as expected"

echo "== sarnovik-cli.exe --version, and against inetd's time service on 127.0.0.1:37"
export WINEPREFIX="$out/wineprefix" WINEDEBUG=-all DISPLAY=
# shellcheck source=wine-common.sh
. "$root/scripts/wine-common.sh"
query=$(confined bash -c '
  exe=$1 want=$2
  version=$(wine "$exe" --version </dev/null | tr -d "\r")
  [ "$version" = "sarnovik-cli $want" ] || { echo "--version says: $version"; exit 1; }
  conf=$(mktemp)
  printf "127.0.0.1:time\tstream\ttcp\tnowait\troot\tinternal\n" >"$conf"
  inetd -d "$conf" >/dev/null 2>&1 &
  inetd=$!
  for _ in $(seq 50); do ss -ltn | grep -q "127.0.0.1:37 " && break; sleep 0.1; done
  rc=0
  wine "$exe" --json 127.0.0.1 </dev/null | tr -d "\r" || rc=$?
  kill $inetd; rm -f "$conf"
  wineserver -k 2>/dev/null || true
  exit $rc' cli "$dir/sarnovik-cli.exe" "$text_version") || bad "sarnovik-cli.exe: $query"
echo "$query"
python3 -c '
import json, sys
r = json.loads(sys.argv[1].splitlines()[-1])
assert r["host"] == "127.0.0.1" and r["port"] == 37, r
assert abs(r["difference_s"]) <= 2, r
' "$query" || bad "unexpected answer: $query"
stop_wine

echo "== nothing written beside the programs"
if ! diff <(listing) "$out/unpacked.txt" >"$out/written.diff"; then
  bad "the folder changed while the programs ran:"
  cat "$out/written.diff" >&2
else
  echo "the folder is as unpacked ($(wc -l <"$out/unpacked.txt") entries)"
fi

[ "$fail" -eq 0 ] && echo "test-windows-zip: all checks passed"
exit "$fail"
