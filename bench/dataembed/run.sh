#!/usr/bin/env bash
# Store phase of dataembed against copies of the same files, in the same
# run: 4,000 files totalling 200 MB stored into a data library built from
# the create phase's source; the same files copied into one directory by
# cp, and by Wine's own "cmd /c copy". Under Wine every file open is a
# round trip to the wine server, so a Windows program that reads the
# files cannot come near cp; Wine's copy of the same files is the
# measure of what such a program can do.
# Goal: the store at most as long as Wine's copy of the same files.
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

export WINEPATH="Z:$(echo "$build/bin" | tr / '\\')"
. "$top/bench/wine.sh" dataembed
mkdir -p "$work/home/engine/mesg" "$work/home/drxcore/zoneinfo" "$work/copy" "$work/wcopy"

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
faster() { [ -z "$1" ] || [ "$(echo "$2 < $1" | bc)" = 1 ]; }
best_store="" best_cp="" best_wine=""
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
  rm -f "$work"/wcopy/*
  sync
  t4=$(now)
  "$wine" cmd /c copy /y 'engine\mesg\*.msb' "$(win "$work/wcopy")\\" </dev/null >wcopy.out
  t5=$(now)
  s=$(echo "$t1 - $t0" | bc); c=$(echo "$t3 - $t2" | bc); w=$(echo "$t5 - $t4" | bc)
  faster "$best_store" "$s" && best_store=$s
  faster "$best_cp" "$c" && best_cp=$c
  faster "$best_wine" "$w" && best_wine=$w
done
grep -q "^totalBytes = " store.out || { echo "bench: the store failed:"; tail -5 store.out; exit 1; }
copied=$(find "$work/wcopy" -name '*.msb' | wc -l)
[ "$copied" -eq "$files" ] || { echo "bench: Wine's copy copied $copied of $files files:"; tail -3 wcopy.out; exit 1; }
ratio=$(echo "scale=2; $best_store / $best_wine" | bc)
printf 'bench: %d files, %d MB, best of %d: dataembed -s %.2f s, Wine copy %.2f s, cp %.2f s\n' \
  "$files" "$total_mb" "$repeat" "$best_store" "$best_wine" "$best_cp"
printf 'bench: store / Wine copy %s (goal <= 1), store / cp %s\n' "$ratio" "$(echo "scale=2; $best_store / $best_cp" | bc)"
[ "$(echo "$best_store <= $best_wine" | bc)" = 1 ]
