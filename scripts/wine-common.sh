# Shared by the scripts that run Windows programs under wine; sourced, not run.

# Stops this prefix's wine server and whatever of its processes outlived it (wine's
# service processes sometimes do): only processes that run in our prefix, by their id.
stop_wine() {
  wineserver -k 2>/dev/null || true
  sleep 1
  local p
  for p in $(pgrep -f '\.exe|wineserver' || true); do
    if { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
      kill -9 "$p" 2>/dev/null || true
    fi
  done
}
