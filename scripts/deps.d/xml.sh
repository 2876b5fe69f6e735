#!/usr/bin/env bash
# Sources of libxml2 and libxslt for the XML library stand-in: the exact
# Debian source package versions pinned in xml.pin, from the machine's own
# suites. Unpacked (with Debian's patches) under .deps/xml/, once; no
# network work afterwards. The stamp records the versions unpacked.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
dest=$top/.deps/xml
stamp=$dest/.done
pinned=$(grep '^[a-z]' "$top/scripts/deps.d/xml.pin")
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$pinned" ] && exit 0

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
while read -r pkg version; do
  [ -d "$pkg/src" ] && [ "$(cat "$pkg/.version" 2>/dev/null)" = "$version" ] && continue
  dsc=${pkg}_${version#*:}.dsc
  if [ ! -f "$dsc" ]; then
    # Source lists may be older than the entry: refresh once and retry.
    apt-get source --download-only -qq "$pkg=$version" ||
      { apt-get update -qq && apt-get source --download-only -qq "$pkg=$version"; } ||
      { echo "deps: $pkg $version, pinned in scripts/deps.d/xml.pin, is not in the source lists;" \
             "move the pin only to a version the XPath byte code's layout check passes with" >&2; exit 1; }
  fi
  grep -qx "Version: $version" "$dsc" || { echo "deps: $dsc is not version $version" >&2; exit 1; }
  # Unpacked (Debian's patches applied) into a fixed name, whatever the version.
  rm -rf "$pkg" "$pkg.tmp"
  mkdir "$pkg.tmp"
  dpkg-source --no-check -x "$dsc" "$pkg.tmp/src" >/dev/null
  echo "$version" >"$pkg.tmp/.version"
  mv "$pkg.tmp" "$pkg"
done <<<"$pinned"
echo "$pinned" >"$stamp"
