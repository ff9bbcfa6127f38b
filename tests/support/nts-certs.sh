#!/usr/bin/env bash
# Makes the certificates of the NTS tests in DIR, each a self-signed EC certificate with
# its key (NAME.pem, NAME.key):
#   server      DNS:localhost, IP:127.0.0.1, IP:::1, valid now (the trusted authority)
#   other-ca    the same names, from another authority
#   wrong-name  DNS:wrong.example only
#   expired     the right names, valid 40 to 30 days ago
#   future      the right names, valid from 30 days ahead
# and a chain of three: root-ca (a self-signed authority), intermediate-ca (an authority it
# issued) and chained (the right names, issued by intermediate-ca; chained.pem holds it and
# intermediate-ca after it, as a server sends them, chained.key its key).
# The dates come from faketime. The keys are readable by the group _chrony (where it
# exists), so that chronyd can serve them after it has dropped root.
# Usage: nts-certs.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
names="subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1"
make_cert() {  # NAME SUBJECT_ALT_NAMES [faketime offset]
  local name=$1 san=$2 shift_by=${3:-}
  local cmd=(openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
             -keyout "$dir/$name.key" -out "$dir/$name.pem" -days 10 -subj "/CN=$name" -addext "$san")
  if [ -n "$shift_by" ]; then
    command -v faketime >/dev/null || { echo "nts-certs: faketime is missing (apt-get install faketime)" >&2; exit 3; }
    cmd=(faketime -f "$shift_by" "${cmd[@]}")
  fi
  # openssl under faketime now and then fails on a loaded machine without saying why, or
  # never ends: each try is bounded, a few tries, and what the last one said when none
  # succeeds.
  cmd=(timeout 30 "${cmd[@]}")
  local said tries=0
  until said=$("${cmd[@]}" 2>&1); do
    tries=$((tries + 1))
    if [ "$tries" -ge 3 ]; then
      echo "nts-certs: the $name certificate could not be made: $said" >&2
      exit 1
    fi
    sleep 0.2
  done
  if getent group _chrony >/dev/null; then
    chgrp _chrony "$dir/$name.key"
  fi
  chmod 0640 "$dir/$name.key"
}
# NAME ISSUER EXTENSIONS: a certificate with its key, issued by ISSUER (NAME.pem, NAME.key).
issue_cert() {
  local name=$1 issuer=$2 extensions=$3
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$dir/$name.key" \
    -out "$dir/$name.csr" -subj "/CN=$name" 2>/dev/null
  openssl x509 -req -in "$dir/$name.csr" -CA "$dir/$issuer.pem" -CAkey "$dir/$issuer.key" \
    -set_serial "0x$(openssl rand -hex 8)" -days 10 -extfile <(printf '%s\n' "$extensions") \
    -out "$dir/$name.pem" 2>/dev/null
  rm -f "$dir/$name.csr"
  if getent group _chrony >/dev/null; then
    chgrp _chrony "$dir/$name.key"
  fi
  chmod 0640 "$dir/$name.key"
}
command -v openssl >/dev/null || { echo "nts-certs: openssl is missing (apt-get install openssl)" >&2; exit 3; }
make_cert server "$names"
make_cert other-ca "$names"
make_cert wrong-name "subjectAltName=DNS:wrong.example"
make_cert expired "$names" "-40d"
make_cert future "$names" "+30d"
authority="basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign"
make_cert root-ca "basicConstraints=critical,CA:TRUE"
issue_cert intermediate-ca root-ca "$authority"
issue_cert chained intermediate-ca "basicConstraints=critical,CA:FALSE
${names}"
cat "$dir/intermediate-ca.pem" >>"$dir/chained.pem"
