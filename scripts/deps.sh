#!/usr/bin/env bash
# Dependency step: installs missing Debian packages, then runs every
# scripts/deps.d/*.sh (each one idempotent, no network once done).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

missing=()
while read -r pkg; do
  pkg=${pkg%%#*}; pkg=${pkg//[[:space:]]/}
  [ -n "$pkg" ] || continue
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done < <(cat "$top"/scripts/packages.txt "$top"/scripts/deps.d/*.packages 2>/dev/null)

if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

for step in "$top"/scripts/deps.d/*.sh; do
  [ -e "$step" ] || continue
  bash "$step"
done
