#!/usr/bin/env bash
# replay.sh FUZZDIR NAME : runs fuzz target NAME once over its seed and
# crash corpus; fails on any crash, leak, hang or sanitizer report.
set -euo pipefail
dir=$1; name=$2
bin=$dir/fuzz_$name
{ read -r corpus; read -r crashes; } < "$dir/targets/$name"
inputs=()
for d in "$corpus" "$crashes"; do
  [ -d "$d" ] && [ -n "$(ls -A "$d")" ] && inputs+=("$d"/*)
done
if [ ${#inputs[@]} -eq 0 ]; then echo "no inputs for $name" >&2; exit 1; fi
exec "$bin" -timeout=10 -rss_limit_mb=2048 "${inputs[@]}"
