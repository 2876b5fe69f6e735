#!/usr/bin/env bash
# Time pageload takes to send one page of 1, 5, 10 and 50 MB (SIZES_MB) to
# the stand-in server, best of REPEAT runs each; a run replaces the page.
# Goal: the 50 MB page within 10 times the time of the 5 MB page (the work
# grows in proportion to the page, not with its square).
#   BUILD_DIR=build-x bench/pageload/run.sh     (default build/)
#   SIZES_MB="1 5" REPEAT=1 bench/pageload/run.sh
# The server state and pages go to a fresh temporary directory (TMPDIR,
# default /tmp); a Wine server already running for the prefix is used and
# left running.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
sizes=${SIZES_MB:-1 5 10 50}
repeat=${REPEAT:-3}
exe=$build/bin/pageload.exe
[ -f "$exe" ] || { echo "bench: build pageload first ($exe)" >&2; exit 2; }

. "$top/bench/wine.sh" pageload

# The server: one database that takes pages of any of these sizes.
mkdir -p "$work/srv/db1/pages" "$work/pages"
salt=0123456789abcdef
hash=$(printf '%s' "$salt:bench" | sha256sum | cut -d' ' -f1)
cat >"$work/srv/db1/database.ini" <<INI
[database]
status=open
packages=dbms_qsp
max_page_bytes=1073741824
[user bench]
salt=$salt
sha256=$hash
privileges=
INI
export DRXCLIENT_SERVER_DIR=$(win "$work/srv")

now() { date +%s.%N; }
declare -A best
for mb in $sizes; do
  page=$work/pages/page$mb.qsp
  line='<p>a line of a large server page, long enough to matter</p>'
  { yes "$line" || true; } | head -c $((mb * 1000 * 1000)) >"$page"
  b=""
  for _ in $(seq "$repeat"); do
    t0=$(now)
    out=$("$wine" "$exe" -replace -user bench/bench@db1 "$(win "$page")" 2>&1 </dev/null) || {
      echo "bench: pageload failed on $mb MB: $out" >&2; exit 1; }
    t1=$(now)
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
  done
  cmp -s "$page" "$work/srv/db1/pages/PAGE$mb.qsp" || { echo "bench: page of $mb MB not stored whole" >&2; exit 1; }
  best[$mb]=$b
  printf 'pageload: %3d MB page  %8.2f s (best of %d)\n' "$mb" "$b" "$repeat"
done
if [ -n "${best[5]:-}" ] && [ -n "${best[50]:-}" ]; then
  ratio=$(echo "${best[50]} / ${best[5]}" | bc -l)
  verdict=$([ "$(echo "$ratio <= 10" | bc -l)" = 1 ] && echo met || echo MISSED)
  printf 'pageload: 50 MB / 5 MB = %.1f (goal <= 10: %s)\n' "$ratio" "$verdict"
fi
