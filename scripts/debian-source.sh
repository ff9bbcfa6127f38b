# Sourced by the scripts that build from Debian's own source packages.
# debian_source_archive PACKAGE: makes sure apt-get source can fetch PACKAGE. The only
# archive used is Debian's own, at the mirror the binary packages come from (its URIs,
# suites and components, as Types deb-src).
debian_source_archive() {
  local package=$1 sudo="" src_list=/etc/apt/sources.list.d/sarnovik-debian-src.sources
  local main_list=/etc/apt/sources.list.d/debian.sources
  apt-get source --print-uris "$package" >/dev/null 2>&1 && return 0
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  if [ -f "$main_list" ]; then
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*deb/ && /URIs:[^\n]*debian/ && !/URIs:[^\n]*security/ {
           sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$main_list" | $sudo tee "$src_list" >/dev/null
  fi
  if [ ! -s "$src_list" ]; then
    local mirror codename
    mirror=$(grep -hoE '^deb +(\[[^]]*\] +)?https?://[^ ]+/debian/? ' /etc/apt/sources.list 2>/dev/null \
             | head -n1 | awk '{print $NF}')
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    printf 'Types: deb-src\nURIs: %s\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "${mirror:-http://deb.debian.org/debian}" "$codename" "$codename" | $sudo tee "$src_list" >/dev/null
  fi
  echo "debian-source: added Debian's source archive ($src_list)"
  $sudo apt-get update -qq
}
