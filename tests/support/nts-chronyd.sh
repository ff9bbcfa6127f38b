#!/usr/bin/env bash
# Runs chronyd as the NTS server of the tests, on loopback only, in the foreground, never
# touching the clock: -x (no clock control), CAP_SYS_TIME dropped, and under faketime when
# an offset is given, so that its time is known to be that far from ours.
#   nts-chronyd.sh DIR NTP_PORT NTS_KE_PORT CERT_DIR [OFFSET]
# DIR is made for its configuration, its cookie keys and its run files; CERT_DIR holds
# server.pem and server.key (nts-certs.sh). OFFSET is a faketime offset ("+2.5s").
# The last step is an exec of capsh, which execs faketime's wrapper (it forks chronyd) or
# chronyd itself; chronyd forks its key-exchange helper. Stop the whole process group.
set -euo pipefail
dir=$1 ntp_port=$2 ke_port=$3 certs=$4 offset=${5:-}
for tool in chronyd capsh; do
  command -v "$tool" >/dev/null || { echo "nts-chronyd: $tool is missing (scripts/install-deps.sh nts)" >&2; exit 3; }
done
if [ -n "$offset" ] && ! command -v faketime >/dev/null; then
  echo "nts-chronyd: faketime is missing (scripts/install-deps.sh nts)" >&2
  exit 3
fi
mkdir -p "$dir/dump" "$dir/run"
# chronyd drops root for its own user: it must be able to write these and read the key.
if id _chrony >/dev/null 2>&1; then
  chown _chrony:_chrony "$dir/dump" "$dir/run"
fi
chmod 0700 "$dir/dump" "$dir/run"
chmod o+x "$dir"
cat >"$dir/chrony.conf" <<CONF
port $ntp_port
ntsport $ke_port
bindaddress 127.0.0.1
bindaddress ::1
allow 127.0.0.1
allow ::1
local stratum 2
ntsservercert $certs/server.pem
ntsserverkey $certs/server.key
ntsdumpdir $dir/dump
pidfile $dir/run/chronyd.pid
cmdport 0
bindcmdaddress $dir/run/chronyd.sock
CONF
if [ -n "$offset" ]; then
  exec capsh --drop=cap_sys_time -- -c 'exec faketime -f "$1" chronyd -x -d -f "$2"' chronyd "$offset" "$dir/chrony.conf"
fi
exec capsh --drop=cap_sys_time -- -c 'exec chronyd -x -d -f "$1"' chronyd "$dir/chrony.conf"
