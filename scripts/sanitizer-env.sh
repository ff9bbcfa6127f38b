# Sourced by the sanitizer scripts. A library that the system preloads into every process
# (/etc/ld.so.preload, LD_PRELOAD) comes before the ASan runtime, and ASan then refuses to
# start any instrumented program, the build's own code generators included. Its link-order
# check is all that is switched off; every report stays on.
sanitizer_env_preload_tolerant() {
  if [ -s /etc/ld.so.preload ] || [ -n "${LD_PRELOAD:-}" ]; then
    export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
  fi
}
