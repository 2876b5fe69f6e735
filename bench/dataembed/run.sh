#!/usr/bin/env bash
# Store phase of dataembed against cp, in the same run: 4,000 files
# totalling 200 MB stored into a data library built from the create
# phase's source, and the same files copied into one directory by cp.
# Goal: the store within 1.5 times cp's time.
#   BUILD_DIR=build-x bench/dataembed/run.sh         (default build/)
#   FILES=4000 TOTAL_MB=200 REPEAT=3 bench/dataembed/run.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
files=${FILES:-4000}
total_mb=${TOTAL_MB:-200}
repeat=${REPEAT:-3}
exe=$build/bin/dataembed.exe
cc=${CC_MINGW:-x86_64-w64-mingw32-gcc-posix}
[ -f "$exe" ] || { echo "bench: build dataembed first ($exe)" >&2; exit 2; }

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="Z:$(echo "$build/bin" | tr / '\\')"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  (unset DISPLAY; "$wine" wineboot -i </dev/null >/dev/null 2>&1)
  "$wineserver" -w
fi

work=$build/bench-dataembed
rm -rf "$work"
mkdir -p "$work/home/engine/mesg" "$work/home/drxcore/zoneinfo" "$work/copy"
cleanup() {
  rm -rf "$work"
  [ -n "${server_pid:-}" ] && { "$wineserver" -k >/dev/null 2>&1 || true; wait "$server_pid" 2>/dev/null || true; }
}
trap cleanup EXIT
"$wineserver" -p -f >/dev/null 2>&1 &
server_pid=$!
"$wine" cmd /c exit </dev/null >/dev/null 2>&1

home=$work/home
echo "bench: writing $files files, $total_mb MB in all"
each=$((total_mb * 1000 * 1000 / files))
head -c $((each * files)) /dev/urandom | split -a 4 -d -b "$each" - "$home/engine/mesg/f"
for f in "$home"/engine/mesg/f*; do mv "$f" "$f.msb"; done
head -c 24 /dev/urandom >"$home/drxcore/zoneinfo/tzsmall.dat"
head -c 40 /dev/urandom >"$home/drxcore/zoneinfo/tzlarge.dat"
export DROVIX_HOME="Z:$(echo "$home" | tr / '\\')"
dirs='engine\mesg\*.msb'

cd "$home"
"$wine" "$exe" -c "$dirs" .msb >zpiei.c
"$cc" -std=gnu17 -O2 -shared -I"$top/platform/ZPI" -I"$top/platform/drxtypes" zpiei.c -L"$build/lib" -lZPI -o zpiei.dll
cp zpiei.dll built.dll
cat engine/mesg/*.msb >/dev/null

now() { date +%s.%N; }
best_store="" best_cp=""
for _ in $(seq "$repeat"); do
  cp built.dll zpiei.dll
  sync
  t0=$(now)
  "$wine" "$exe" -s zpiei.dll "$dirs" .msb >store.out
  t1=$(now)
  rm -f "$work"/copy/*
  sync
  t2=$(now)
  cp engine/mesg/*.msb "$work/copy/"
  t3=$(now)
  s=$(echo "$t1 - $t0" | bc); c=$(echo "$t3 - $t2" | bc)
  [ -z "$best_store" ] || [ "$(echo "$s < $best_store" | bc)" = 1 ] && best_store=$s
  [ -z "$best_cp" ] || [ "$(echo "$c < $best_cp" | bc)" = 1 ] && best_cp=$c
done
grep -q "^totalBytes = " store.out || { echo "bench: the store failed:"; tail -5 store.out; exit 1; }
ratio=$(echo "scale=2; $best_store / $best_cp" | bc)
printf 'bench: dataembed -s %.2f s, cp %.2f s, ratio %s (goal <= 1.5)\n' "$best_store" "$best_cp" "$ratio"
[ "$(echo "$ratio <= 1.5" | bc)" = 1 ]
