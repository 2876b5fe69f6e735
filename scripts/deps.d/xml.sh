#!/usr/bin/env bash
# Sources of libxml2 and libxslt for the XML library stand-in, from the
# machine's own Debian suites, unpacked (with Debian's patches) under
# .deps/xml/, once; no network work afterwards.
#
# xml.pin names the revisions the XPath byte code was last proved against.
# Debian keeps only the newest revision of a package in its suites, so a
# pinned revision that the archive no longer has is replaced by the
# newest one it has of the same upstream version: the build's layout check
# (platform/drxxml/layoutcheck) then proves the byte code against it, and
# the build fails there, saying so, when it does not hold. .done records
# the pin that was served, .resolved the revisions actually unpacked.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
dest=$top/.deps/xml
stamp=$dest/.done
resolved=$dest/.resolved
pinned=$(grep '^[a-z]' "$top/scripts/deps.d/xml.pin")
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$pinned" ] && [ -f "$resolved" ] && exit 0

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

# The newest revision the source lists offer of PKG with the upstream
# version UPSTREAM (empty when there is none).
newest_revision() {
  local pkg=$1 upstream=$2 best= v
  while read -r v; do
    [ "${v%-*}" = "$upstream" ] || continue
    if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
  done < <(apt-cache showsrc "$pkg" 2>/dev/null | sed -n 's/^Version: //p')
  echo "$best"
}

fetch() {  # pkg version: downloads the .dsc and its files; false when not offered
  apt-get source --download-only -qq "$1=$2" >/dev/null 2>&1
}

cd "$dest"
: >"$resolved.tmp"
while read -r pkg version; do
  want=$version
  if [ -d "$pkg/src" ] && [ "$(cat "$pkg/.version" 2>/dev/null)" = "$version" ]; then
    echo "$pkg $version" >>"$resolved.tmp"; continue
  fi
  if [ ! -f "${pkg}_${version#*:}.dsc" ] && ! fetch "$pkg" "$version"; then
    # Source lists may be older than the entry: refresh once and retry.
    apt-get update -qq || true
    if ! fetch "$pkg" "$version"; then
      version=$(newest_revision "$pkg" "${want%-*}")
      if [ -z "$version" ] || ! fetch "$pkg" "$version"; then
        echo "deps: neither $pkg $want, pinned in scripts/deps.d/xml.pin, nor another revision of" \
             "${want%-*} is in the source lists" >&2
        exit 1
      fi
      echo "deps: $pkg $want (pinned) is no longer offered; using $version, which the XPath byte code's" \
           "layout check proves during the build" >&2
    fi
  fi
  dsc=${pkg}_${version#*:}.dsc
  grep -qx "Version: $version" "$dsc" || { echo "deps: $dsc is not version $version" >&2; exit 1; }
  if ! [ -d "$pkg/src" ] || [ "$(cat "$pkg/.version" 2>/dev/null)" != "$version" ]; then
    # Unpacked (Debian's patches applied) into a fixed name, whatever the version.
    rm -rf "$pkg" "$pkg.tmp"
    mkdir "$pkg.tmp"
    dpkg-source --no-check -x "$dsc" "$pkg.tmp/src" >/dev/null
    echo "$version" >"$pkg.tmp/.version"
    mv "$pkg.tmp" "$pkg"
  fi
  echo "$pkg $version" >>"$resolved.tmp"
done <<<"$pinned"
mv "$resolved.tmp" "$resolved"
echo "$pinned" >"$stamp"
