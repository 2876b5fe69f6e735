#!/usr/bin/env bash
# Sources of libxml2 and libxslt for the XML library stand-in, from
# Debian's source packages of the machine's own suites. Unpacked (with
# Debian's patches) under .deps/xml/, once; no network work afterwards.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
dest=$top/.deps/xml
stamp=$dest/.done
[ -f "$stamp" ] && exit 0

mkdir -p "$dest"
src_list=/etc/apt/sources.list.d/drx-deb-src.sources
have_src() { grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; }
if ! have_src; then
  # The same URIs and suites as the machine's binary entries.
  : >"$src_list.tmp"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    awk 'BEGIN{RS=""; ORS="\n\n"} /(^|\n)Types:[^\n]*deb([ \n]|$)/ && /debian/ {sub(/Types:[^\n]*/, "Types: deb-src"); print}' "$f" >>"$src_list.tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*debian.*\)$/deb-src \1/p' /etc/apt/sources.list >"${src_list%.sources}.list.tmp"
    [ -s "${src_list%.sources}.list.tmp" ] && mv "${src_list%.sources}.list.tmp" "${src_list%.sources}.list" || rm -f "${src_list%.sources}.list.tmp"
  fi
  if [ -s "$src_list.tmp" ]; then mv "$src_list.tmp" "$src_list"; else rm -f "$src_list.tmp"; fi
  apt-get update -qq
fi

cd "$dest"
for pkg in libxml2 libxslt; do
  [ -d "$pkg/src" ] && continue
  if ! ls "$pkg"_*.dsc >/dev/null 2>&1; then
    # Source lists may be older than the entry: refresh once and retry.
    apt-get source --download-only -qq "$pkg" || { apt-get update -qq && apt-get source --download-only -qq "$pkg"; }
  fi
  dsc=$(ls "$pkg"_*.dsc | head -n1)
  # Unpacked (Debian's patches applied) into a fixed name, whatever the version.
  rm -rf "$pkg" "$pkg.tmp"
  mkdir "$pkg.tmp"
  dpkg-source --no-check -x "$dsc" "$pkg.tmp/src" >/dev/null
  mv "$pkg.tmp" "$pkg"
done
touch "$stamp"
