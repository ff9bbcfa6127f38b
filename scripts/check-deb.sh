#!/usr/bin/env bash
# Checks a built sarnovik .deb without installing it: lintian finds no error and no
# warning; the desktop entry passes desktop-file-validate and the AppStream metadata
# appstreamcli validate; the package holds each file a user expects where Debian puts it;
# its dependencies come from the shared libraries (and the one data package); its
# maintainer scripts neither enable nor start the units and give no file a capability.
# Usage: scripts/check-deb.sh DEB
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:?usage: check-deb.sh DEB}
[ -f "$deb" ] || { echo "check-deb: no $deb" >&2; exit 2; }

need=()
for p in lintian desktop-file-utils appstream libcap2-bin; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

fail=0
bad() { echo "check-deb: $*" >&2; fail=1; }

echo "== lintian"
# Tags shown down to info, so the log tells everything; only errors and warnings fail.
lintian --fail-on error,warning --display-info "$deb" || bad "lintian reports an error or a warning"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree/root"
dpkg-deb -e "$deb" "$tree/control"

echo "== files"
expected=(
  usr/bin/sarnovik usr/bin/sarnovik-cli
  usr/share/man/man1/sarnovik.1.gz usr/share/man/man1/sarnovik-cli.1.gz
  usr/share/applications/sarnovik.desktop
  usr/share/metainfo/com.quorvelin.sarnovik.metainfo.xml
  lib/systemd/system/sarnovik-sync.service lib/systemd/system/sarnovik-sync.timer
  lib/systemd/system/sarnovik-metrics.service lib/systemd/system/sarnovik-metrics.timer
  lib/systemd/system/sarnovik-metrics.service.d/servers.conf
  usr/share/sarnovik/prometheus/sarnovik.rules.yml usr/share/sarnovik/icinga2/sarnovik.conf
  usr/share/doc/sarnovik/copyright usr/share/doc/sarnovik/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/sarnovik.png")
done
for f in "${expected[@]}"; do
  [ -f "$tree/root/$f" ] || bad "missing /$f"
done
for size in 16 22 24 32 48 64 128 256; do
  icon="$tree/root/usr/share/icons/hicolor/${size}x${size}/apps/sarnovik.png"
  [ -f "$icon" ] || continue
  # PNG header: width and height as 32-bit big-endian numbers at bytes 16 and 20.
  dims=$(od -An -tu1 -j16 -N8 "$icon" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }')
  [ "$dims" = "${size}x${size}" ] || bad "the ${size}x${size} icon is $dims"
done
# NTS is the same CLI built with OpenSSL, which sarnovik-cli hands NTS command lines to.
[ -x "$tree/root/usr/libexec/sarnovik/sarnovik-cli-nts" ] || bad "missing /usr/libexec/sarnovik/sarnovik-cli-nts"
grep -q '^ExecStart=/usr/bin/sarnovik-cli --sync ' \
  "$tree/root/lib/systemd/system/sarnovik-sync.service" || bad "the service does not start /usr/bin/sarnovik-cli"
grep -q '^ExecStart=/usr/bin/sarnovik-cli --metrics-file ' \
  "$tree/root/lib/systemd/system/sarnovik-metrics.service" || bad "the metrics service does not start /usr/bin/sarnovik-cli"
echo "$(find "$tree/root" -type f | wc -l) files"

echo "== desktop-file-validate"
desktop-file-validate "$tree/root/usr/share/applications/sarnovik.desktop" || bad "desktop entry not valid"
echo "== appstreamcli validate"
appstreamcli validate --no-net "$tree/root/usr/share/metainfo/com.quorvelin.sarnovik.metainfo.xml" \
  || bad "AppStream metadata not valid"

echo "== dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# From the shared libraries the programs link (Qt's widgets, OpenSSL and the C library at least), and
# the two named by hand.
for lib in libqt6widgets6 libc6 libssl3 qt6-translations-l10n libsystemd0; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || bad "Depends lacks $lib"
done

echo "== maintainer scripts"
for s in "$tree"/control/{preinst,postinst,prerm,postrm}; do
  [ -f "$s" ] || continue
  # (deb-systemd-helper enable stays: it runs only for a unit the administrator had enabled
  # before, to keep that choice over an upgrade; the install test sees nothing enabled.)
  if grep -nE 'setcap|deb-systemd-invoke +(start|restart)|systemctl +(enable|start)' "$s"; then
    bad "$(basename "$s") enables, starts or gives a capability"
  fi
done
# A .deb carries no extended attributes, so a capability could only come from a script
# (above); the extracted files are checked all the same.
caps=$(/usr/sbin/getcap -r "$tree/root" 2>&1 || true)
[ -z "$caps" ] || bad "files carry capabilities: $caps"

echo "== size"
echo "package $(du -k "$deb" | cut -f1) KiB, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB;" \
     "sarnovik $(du -k "$tree/root/usr/bin/sarnovik" | cut -f1) KiB," \
     "sarnovik-cli $(du -k "$tree/root/usr/bin/sarnovik-cli" | cut -f1) KiB," \
     "sarnovik-cli-nts $(du -k "$tree/root/usr/libexec/sarnovik/sarnovik-cli-nts" | cut -f1) KiB"

[ "$fail" -eq 0 ] && echo "check-deb: all checks passed"
exit "$fail"
