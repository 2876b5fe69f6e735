#!/usr/bin/env bash
# The disk-stamping library over large disk tables, called as the wizard
# calls it (disk_table_driver.cpp, built here with the cross compiler): the
# walk over every partition, a generated name for each, and one run that
# stamps them all, for COUNTS partitions (default 3,000 and 30,000), on a
# table with no stamps and again on the table that run left (every name of
# the prefix taken), best of REPEAT each.
# Goal: linear, the time per partition of each call grows from the smallest
# to the largest count by no more than 2 times.
#   BUILD_DIR=build-x bench/rawcopy/disk_table.sh   (default build/)
#   COUNTS="3000 30000" REPEAT=3 bench/rawcopy/disk_table.sh
#   DLL=/path/to/DRXIMR.dll bench/rawcopy/disk_table.sh   (another build)
set -euo pipefail
counts=${COUNTS:-3000 30000}
repeat=${REPEAT:-3}
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
dll=${DLL:-$build/bin/DRXIMR.dll}
[ -f "$dll" ] || { echo "bench: build the storage subsystem first ($dll)" >&2; exit 2; }
. "$top/bench/wine.sh" disktable
x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -static -I"$top/platform/DRXIMR" \
  "$top/bench/rawcopy/disk_table_driver.cpp" -o "$work/driver.exe"
cp "$dll" "$work/DRXIMR.dll"

# table N FILE: N free partitions, 100 to a disk.
table() {
  awk -v n="$1" 'BEGIN { for (i = 1; i <= n; i++)
    printf "\\Device\\Harddisk%d\\Partition%d %d free\n", int((i - 1) / 100) + 1, (i - 1) % 100 + 1, i }' >"$2"
}

declare -A best
keep() { if [ -z "${best[$1]:-}" ] || [ "$(echo "$2 < ${best[$1]}" | bc -l)" = 1 ]; then best[$1]=$2; fi; }
for n in $counts; do
  for _ in $(seq "$repeat"); do
    table "$n" "$work/disks.txt"
    for state in fresh stamped; do
      out=$(DRXIMR_DISKS=$(win "$work/disks.txt") "$wine" "$work/driver.exe" "$(win "$work/DRXIMR.dll")" </dev/null | tr -d "\r") ||
        { echo "bench: a call failed on $n partitions ($state)" >&2; exit 1; }
      read -r rows walk names run <<<"$out"
      [ "$rows" = "$n" ] || { echo "bench: $rows of $n partitions walked" >&2; exit 1; }
      keep "$n.$state.walk" "$walk"; keep "$n.$state.names" "$names"; keep "$n.$state.run" "$run"
    done
  done
  for state in fresh stamped; do
    printf '%6d partitions, %-7s  walk %7.3f s  names %7.3f s  run %7.3f s\n' "$n" "$state" \
      "${best[$n.$state.walk]}" "${best[$n.$state.names]}" "${best[$n.$state.run]}" >&2
  done
done

first=${counts%% *} last=${counts##* }
ok=1
for state in fresh stamped; do
  for call in walk names run; do
    key=$state.$call
    growth=$(echo "(${best[$last.$key]} / $last) / (${best[$first.$key]} / $first)" | bc -l)
    printf '%-14s time per partition grows %5.2f times from %d to %d\n' "$key" "$growth" "$first" "$last" >&2
    [ "$(echo "$growth <= 2" | bc -l)" = 1 ] || ok=0
  done
done
if [ "$ok" = 1 ]; then echo "goal met: linear" >&2; else echo "goal NOT met" >&2; exit 1; fi
