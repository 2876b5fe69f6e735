#!/usr/bin/env bash
# Many small files: rawcopy against Wine's own "cmd /c copy", both copying
# every file of a folder into another folder, for 1,000 and 4,000 files
# (sizes 1 to 16 KB), best of REPEAT each, in the same run.
# Goals: rawcopy no slower per file than Wine's copy, and linear: its time
# per file may grow from 1,000 to 4,000 files by no more than Wine's copy's
# does. (Under Wine, making a file whose name is not yet in a folder reads
# through the whole folder, for any case of the name, so every program's
# time per new file grows with the folder; the rest must not.)
#   BUILD_DIR=build-x bench/rawcopy/small_files.sh   (default build/)
#   COUNTS="1000 4000" REPEAT=3 bench/rawcopy/small_files.sh
# The work files go to a fresh temporary directory (TMPDIR, default /tmp);
# a Wine server already running for the prefix is used and left running.
set -euo pipefail
counts=${COUNTS:-1000 4000}
repeat=${REPEAT:-3}
. "$(dirname "$0")/wine_setup.sh"
now() { date +%s.%N; }

# best_of N NAME COMMAND...: copies src$N into a fresh out folder REPEAT
# times, checks the copy, prints the best time per file in ms.
best_of() {
  local n=$1 name=$2; shift 2
  local best=""
  for _ in $(seq "$repeat"); do
    rm -rf "$work/out"
    mkdir "$work/out"
    sync
    local t0 t1
    t0=$(now)
    "$@" </dev/null >/dev/null 2>&1
    t1=$(now)
    local got
    got=$(ls "$work/out" | wc -l)
    [ "$got" = "$n" ] || { echo "bench: $name copied $got of $n files" >&2; exit 1; }
    (cd "$work/src$n" && for f in f0001.bin f0007.bin; do cmp -s "$f" "$(ls -d "$work/out/"* | grep -i "/$f\$")"; done) ||
      { echo "bench: $name produced a wrong copy" >&2; exit 1; }
    local t
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  local per
  per=$(echo "$best * 1000 / $n" | bc -l)
  printf '%-14s %5d files %8.3f s  %7.2f ms/file\n' "$name" "$n" "$best" "$per" >&2
  echo "$per"
}

declare -A raw wine_copy
for n in $counts; do
  mkdir "$work/src$n"
  for i in $(seq -w 1 "$n"); do head -c $(( (10#$i % 16 + 1) * 1024 )) /dev/urandom >"$work/src$n/f$(printf %04d $((10#$i))).bin"; done
  cat "$work/src$n"/* >/dev/null
  raw[$n]=$(best_of "$n" "rawcopy" "$wine" "$exe" -s "$(win "$work/src$n")\\*.bin" "$(win "$work/out")\\")
  wine_copy[$n]=$(best_of "$n" "wine cmd copy" "$wine" cmd /c copy /y "$(win "$work/src$n")\\*.bin" "$(win "$work/out")\\")
done

ok=1
first=""
for n in $counts; do
  ratio=$(echo "${raw[$n]} / ${wine_copy[$n]}" | bc -l)
  printf '%5d files: rawcopy / wine copy per file = %.2f (goal <= 1.00)\n' "$n" "$ratio"
  [ "$(echo "$ratio <= 1.0" | bc -l)" = 1 ] || ok=0
  if [ -z "$first" ]; then first=$n; fi
done
last=$n
if [ "$last" != "$first" ]; then
  growth=$(echo "${raw[$last]} / ${raw[$first]}" | bc -l)
  wine_growth=$(echo "${wine_copy[$last]} / ${wine_copy[$first]}" | bc -l)
  printf 'per file, %d files against %d: rawcopy %.2f, wine copy %.2f (goal: rawcopy <= wine copy)\n' \
    "$last" "$first" "$growth" "$wine_growth"
  [ "$(echo "$growth <= $wine_growth" | bc -l)" = 1 ] || ok=0
fi
if [ $ok = 1 ]; then echo "bench: goal met"; else echo "bench: goal NOT met"; exit 1; fi
