#!/usr/bin/env bash
# Installs a built sarnovik .deb on this machine as a user would and takes it away again:
#   apt-get install ./sarnovik_*.deb (timed to the first working sarnovik-cli);
#   every file where Debian puts it, no file capability, no unit enabled or started;
#   the installed sarnovik-cli --version, and a query of inetd's time service on 127.0.0.1;
#   the installed window on a virtual X display under a Chinese locale, get time, the busy
#   box, closed (scripts/run-window.sh; screenshots in OUT_DIR);
#   apt-get purge sarnovik, after which none of its files is left.
# The installed programs run only inside network namespaces of their own (loopback only)
# without the right to set the clock. Needs root.
# Usage: scripts/test-deb-install.sh DEB [OUT_DIR]   (OUT_DIR default build-deb/install-run)
set -euo pipefail
cd "$(dirname "$0")/.."
deb=$(realpath "${1:?usage: test-deb-install.sh DEB [OUT_DIR]}")
out=$(realpath -m "${2:-build-deb/install-run}")
[ "$(id -u)" -eq 0 ] || { echo "test-deb-install: needs root (apt-get, namespaces)" >&2; exit 2; }
scripts/install-deps.sh release
version=$(dpkg-deb -f "$deb" Version)
mkdir -p "$out"

# A command in a network namespace of its own with only lo up, CAP_SYS_TIME dropped.
confined() {
  unshare --net capsh --drop=cap_sys_time -- -c 'ip link set lo up && exec "$@"' confined "$@"
}
installed() { dpkg-query -W -f='${Status}' sarnovik 2>/dev/null | grep -q 'ok installed'; }

fail=0
bad() { echo "test-deb-install: $*" >&2; fail=1; }

if dpkg-query -W -f='${Status}' sarnovik 2>/dev/null | grep -qv 'not-installed'; then
  echo "== sarnovik was installed before: purged first"
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq sarnovik >/dev/null
fi

echo "== apt-get install $deb"
start=$(date +%s%N)
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$out/apt-install.log" 2>&1 \
  || { cat "$out/apt-install.log" >&2; exit 1; }
cli_version=$(confined sarnovik-cli --version)
ready=$(date +%s%N)
echo "install to a working sarnovik-cli: $(( (ready - start) / 1000000 )) ms"
[ "$cli_version" = "sarnovik-cli $version" ] || bad "sarnovik-cli --version says '$cli_version'"
# From here on the package is taken away again whatever happens.
purge_at_exit() { installed && DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq sarnovik >/dev/null 2>&1 || true; }
trap purge_at_exit EXIT

dpkg -L sarnovik >"$out/files.txt"
for f in /usr/bin/sarnovik /usr/bin/sarnovik-cli /usr/share/man/man1/sarnovik.1.gz \
         /usr/share/man/man1/sarnovik-cli.1.gz /usr/share/applications/sarnovik.desktop \
         /usr/share/metainfo/com.quorvelin.sarnovik.metainfo.xml \
         /usr/share/icons/hicolor/48x48/apps/sarnovik.png /usr/share/icons/hicolor/256x256/apps/sarnovik.png \
         /lib/systemd/system/sarnovik-sync.service /lib/systemd/system/sarnovik-sync.timer \
         /lib/systemd/system/sarnovik-metrics.service /lib/systemd/system/sarnovik-metrics.timer \
         /lib/systemd/system/sarnovik-metrics.service.d/servers.conf \
         /usr/share/sarnovik/prometheus/sarnovik.rules.yml /usr/share/sarnovik/icinga2/sarnovik.conf; do
  [ -f "$f" ] || bad "missing $f"
done

echo "== capabilities and units"
caps=$(grep -E '^/' "$out/files.txt" | while read -r f; do [ -f "$f" ] && /usr/sbin/getcap "$f"; done || true)
[ -z "$caps" ] || bad "installed files carry capabilities: $caps"
# Enabled would mean a link in a .wants folder, or deb-systemd-helper's record of one.
enabled=$( (find /etc/systemd/system -name 'sarnovik-sync*' -o -name 'sarnovik-metrics*'
            find /var/lib/systemd/deb-systemd-helper-enabled -path '*.wants/sarnovik-*') 2>/dev/null || true)
[ -z "$enabled" ] || bad "a unit is enabled: $enabled"
if [ "$(cat /proc/1/comm 2>/dev/null)" = systemd ]; then
  for u in sarnovik-sync.service sarnovik-sync.timer sarnovik-metrics.service sarnovik-metrics.timer; do
    state=$(systemctl is-active "$u" || true)
    [ "$state" = inactive ] || bad "$u is $state"
  done
fi
echo "nothing carries a capability; no unit is enabled or started"

echo "== sarnovik-cli against inetd's time service on 127.0.0.1:37"
query=$(confined bash -c '
  conf=$(mktemp)
  printf "127.0.0.1:time\tstream\ttcp\tnowait\troot\tinternal\n" >"$conf"
  inetd -d "$conf" >/dev/null 2>&1 &
  inetd=$!
  for _ in $(seq 50); do ss -ltn | grep -q "127.0.0.1:37 " && break; sleep 0.1; done
  rc=0
  sarnovik-cli --json 127.0.0.1 || rc=$?
  kill $inetd; rm -f "$conf"
  exit $rc') || bad "sarnovik-cli 127.0.0.1 failed: $query"
echo "$query"
python3 -c '
import json, sys
r = json.loads(sys.argv[1])
assert r["host"] == "127.0.0.1" and r["port"] == 37, r
assert abs(r["difference_s"]) <= 2, r   # the time service reads the same clock
' "$query" || bad "unexpected answer: $query"

echo "== sarnovik-cli hands NTS to the installed sarnovik-cli-nts"
# Nothing listens on port 1: the answer is the key exchange's refused connect, which only
# the program with OpenSSL gets as far as.
nts=$(confined sarnovik-cli --json nts://127.0.0.1:1 2>&1 || true)
echo "$nts"
python3 -c '
import json, sys
r = json.loads(sys.argv[1])
assert r["port"] == 1 and r["cause"] == "refused" and r["last_error"] == 10061, r
' "$nts" || bad "sarnovik-cli --json nts://127.0.0.1:1 did not reach sarnovik-cli-nts: $nts"

echo "== the installed window (zh_CN), on a virtual X display"
LANG=zh_CN.UTF-8 LANGUAGE='' LC_ALL='' scripts/run-window.sh --linux /usr/bin/sarnovik "$out/window" \
  || bad "the installed window did not run as expected"

echo "== apt-get purge sarnovik"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq sarnovik >"$out/apt-purge.log" 2>&1 \
  || { cat "$out/apt-purge.log" >&2; bad "purge failed"; }
installed && bad "still installed after purge"
dpkg-query -W -f='${Status}\n' sarnovik 2>/dev/null | grep -qv 'not-installed' && bad "dpkg still knows sarnovik"
# Every file of the package is gone, and every folder that was its own.
left=$(grep -E '^/' "$out/files.txt" | while read -r f; do
         if [ -d "$f" ]; then
           case "$f" in */sarnovik|*/sarnovik-*) [ -e "$f" ] && echo "$f" ;; esac
         elif [ -e "$f" ] || [ -L "$f" ]; then
           echo "$f"
         fi
       done)
[ -z "$left" ] || bad "left after purge: $left"
left_state=$(find /var/lib/systemd/deb-systemd-helper-enabled /var/lib/systemd/deb-systemd-helper-masked \
                  /etc/systemd/system -name '*sarnovik*' 2>/dev/null || true)
[ -z "$left_state" ] || bad "unit state left after purge: $left_state"
[ -n "$left$left_state" ] || echo "none of its $(grep -c '^/' "$out/files.txt") paths is left"

[ "$fail" -eq 0 ] && echo "test-deb-install: all checks passed"
exit "$fail"
