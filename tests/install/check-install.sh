#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR, then checks that no installed file carries a
# file capability (getcap -r finds nothing), that the systemd units are there and not
# enabled, that systemd-analyze verify accepts them, and that no installed program carries the
# benchmark's start-up probe (its variable name would be among the program's strings).
# Usage: check-install.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check-install.sh BUILD_DIR}
prefix=/usr/local
dest=$(mktemp -d /tmp/sarnovik-install-XXXXXX)
trap 'rm -rf "$dest"' EXIT

# Under the loosest umask: what is installed must still be writable by its owner alone.
(umask 000 && DESTDIR="$dest" cmake --install "$build" --prefix "$prefix" >/dev/null)
writable=$(find "$dest" -perm -o+w ! -type l)
if [ -n "$writable" ]; then
  echo "installed with world-writable permissions under umask 000:"
  echo "$writable"
  exit 1
fi
echo "nothing installed is world-writable, even under umask 000"

getcap=$(command -v getcap || echo /usr/sbin/getcap)
[ -x "$getcap" ] || { echo "getcap not found (Debian: libcap2-bin)"; exit 1; }
caps=$("$getcap" -r "$dest" 2>&1 || true)
if [ -n "$caps" ]; then
  echo "installed files carry capabilities:"
  echo "$caps"
  exit 1
fi
echo "no installed file carries a capability"

if grep -rlaF SARNOVIK_EXIT_AFTER_FIRST_PAINT "$dest"; then
  echo "the files above carry the benchmark's first-paint probe"
  exit 1
fi
echo "no installed file carries the first-paint probe"

units="$dest$prefix/lib/systemd/system"
for u in sarnovik-sync.service sarnovik-sync.timer sarnovik-metrics.service sarnovik-metrics.timer \
         sarnovik-metrics.service.d/servers.conf; do
  [ -f "$units/$u" ] || { echo "missing unit $u"; exit 1; }
done
# The metrics: written unprivileged into the runtime folder, put in place by a rename.
grep -qx "ExecStart=$prefix/bin/sarnovik-cli --metrics-file /run/sarnovik-metrics/sarnovik.prom \$SARNOVIK_OPTIONS \$SARNOVIK_SERVER" \
  "$units/sarnovik-metrics.service" || { echo "unexpected ExecStart of sarnovik-metrics"; exit 1; }
grep -qx "DynamicUser=yes" "$units/sarnovik-metrics.service" || { echo "sarnovik-metrics without its own user"; exit 1; }
grep -qx "CapabilityBoundingSet=" "$units/sarnovik-metrics.service" || { echo "sarnovik-metrics keeps rights"; exit 1; }
grep -qx 'Environment="SARNOVIK_SERVER=ntp://time.nist.gov"' \
  "$units/sarnovik-metrics.service.d/servers.conf" || { echo "unexpected servers of sarnovik-metrics"; exit 1; }
for f in prometheus/sarnovik.rules.yml icinga2/sarnovik.conf; do
  [ -f "$dest$prefix/share/sarnovik/$f" ] || { echo "missing $prefix/share/sarnovik/$f"; exit 1; }
done
grep -qx "ExecStart=$prefix/bin/sarnovik-cli --sync --state-file /var/lib/sarnovik/last-sync \$SARNOVIK_OPTIONS \$SARNOVIK_SERVER" \
  "$units/sarnovik-sync.service" || { echo "unexpected ExecStart"; exit 1; }
grep -qx "StateDirectory=sarnovik" "$units/sarnovik-sync.service" || { echo "no state folder"; exit 1; }
# The boot id that the state file needs stays readable.
if grep -q "^ProcSubset=pid" "$units/sarnovik-sync.service"; then echo "the boot id is hidden"; exit 1; fi
# A bounded run, and several servers by name, authenticated, by default.
grep -qx "TimeoutStartSec=2min" "$units/sarnovik-sync.service" || { echo "no start timeout"; exit 1; }
grep -qx 'Environment="SARNOVIK_SERVER=nts://time.cloudflare.com nts://nts.netnod.se nts://ptbtime1.ptb.de"' \
  "$units/sarnovik-sync.service" || { echo "unexpected default servers"; exit 1; }
# Installed, not enabled: nothing links to them.
if find "$dest" -type l | grep -q 'sarnovik-\(sync\|metrics\)'; then echo "a unit is enabled"; exit 1; fi

if command -v systemd-analyze >/dev/null && [ -d /usr/lib/systemd/system ]; then
  # The install tree as a root, with the system's own units beside ours so that the
  # targets they name resolve.
  mkdir -p "$dest/usr/lib/systemd"
  cp -r /usr/lib/systemd/system "$dest/usr/lib/systemd/"
  # And the system's commands that sarnovik-metrics.service calls to put its file in place.
  mkdir -p "$dest/usr/bin" "$dest/bin"
  cp "$(readlink -f /usr/bin/install)" "$dest/usr/bin/install"
  cp "$(readlink -f /bin/mv)" "$dest/bin/mv"
  # The units name their manual page (Documentation=), which lies in the scratch tree where
  # man does not look; its presence is checked below instead.
  systemd-analyze verify --man=no --root="$dest" "$prefix/lib/systemd/system/sarnovik-sync.service" \
    "$prefix/lib/systemd/system/sarnovik-sync.timer" "$prefix/lib/systemd/system/sarnovik-metrics.service" \
    "$prefix/lib/systemd/system/sarnovik-metrics.timer"
  echo "systemd-analyze verify accepts the units"
  [ -f "$dest$prefix/share/man/man1/sarnovik-cli.1" ] || { echo "the units' manual page is not installed"; exit 1; }
else
  echo "systemd-analyze not available: units not verified"
fi
