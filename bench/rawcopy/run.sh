#!/usr/bin/env bash
# Copy throughput of rawcopy against the system's cp and Wine's own
# "cmd /c copy", on one 1 GiB file, in the same run.
# Goal: rawcopy at least 0.8 times cp's throughput, and faster than Wine's copy.
#   BUILD_DIR=build-x bench/rawcopy/run.sh     (default build/)
#   SIZE_MB=256 REPEAT=3 bench/rawcopy/run.sh  (smaller file, best of 3)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
size_mb=${SIZE_MB:-1024}
repeat=${REPEAT:-3}
exe=$build/bin/rawcopy.exe
[ -f "$exe" ] || { echo "bench: build rawcopy first ($exe)" >&2; exit 2; }

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  (unset DISPLAY; "$wine" wineboot -i </dev/null >/dev/null 2>&1)
  "$wineserver" -w
fi

work=$build/bench-rawcopy
rm -rf "$work"
mkdir -p "$work"
cleanup() {
  rm -rf "$work"
  [ -n "${server_pid:-}" ] && { "$wineserver" -k >/dev/null 2>&1 || true; wait "$server_pid" 2>/dev/null || true; }
}
trap cleanup EXIT
"$wineserver" -p -f >/dev/null 2>&1 &
server_pid=$!
"$wine" cmd /c exit </dev/null >/dev/null 2>&1

win() { echo "Z:$1" | tr / '\\'; }
src=$work/source.bin
echo "bench: writing a ${size_mb} MiB source file"
head -c $((size_mb * 1024 * 1024)) /dev/urandom >"$src"
# Every contender reads the source from the page cache.
cat "$src" >/dev/null

now() { date +%s.%N; }
# best_of NAME COMMAND...: runs the copy REPEAT times into dest.bin, keeps
# the shortest time, checks the copy, prints MiB/s.
best_of() {
  local name=$1; shift
  local best=""
  for _ in $(seq "$repeat"); do
    rm -f "$work/dest.bin" "$work/DEST.BIN"
    sync
    local t0 t1
    t0=$(now)
    "$@" </dev/null >/dev/null 2>&1
    t1=$(now)
    local got
    got=$(ls "$work" | grep -i '^dest.bin$' || true)
    cmp -s "$src" "$work/$got" || { echo "bench: $name produced a wrong copy" >&2; exit 1; }
    local t
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  local rate
  rate=$(echo "$size_mb / $best" | bc -l)
  printf '%-16s %8.3f s  %8.1f MiB/s\n' "$name" "$best" "$rate" >&2
  echo "$rate"
}

r_cp=$(best_of "cp" cp "$src" "$work/dest.bin")
r_raw=$(best_of "rawcopy" "$wine" "$exe" -s "$(win "$src")" "$(win "$work/dest.bin")")
r_wine=$(best_of "wine cmd copy" "$wine" cmd /c copy "$(win "$src")" "$(win "$work/dest.bin")")

ratio=$(echo "$r_raw / $r_cp" | bc -l)
printf 'rawcopy / cp = %.2f (goal >= 0.80); rawcopy / wine copy = %.2f (goal > 1)\n' \
  "$ratio" "$(echo "$r_raw / $r_wine" | bc -l)"
ok=1
[ "$(echo "$ratio >= 0.8" | bc -l)" = 1 ] || ok=0
[ "$(echo "$r_raw > $r_wine" | bc -l)" = 1 ] || ok=0
if [ $ok = 1 ]; then echo "bench: goal met"; else echo "bench: goal NOT met"; exit 1; fi
