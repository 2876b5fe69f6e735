#!/usr/bin/env bash
# Copy throughput of rawcopy against the system's cp (which copies inside
# the kernel), dd bs=128k (a native user-space copy: the reference for what
# a program that reads and writes can reach) and Wine's own "cmd /c copy",
# on one file, in the same run, best of REPEAT each.
# Goal: rawcopy at least 0.75 times cp's throughput and 1.3 times Wine's copy.
# Also shows rawcopy's working buffer and its transfers (read and write
# calls that moved data), counted in a separate untimed run under strace.
#   BUILD_DIR=build-x bench/rawcopy/run.sh     (default build/)
#   SIZE_MB=256 REPEAT=3 bench/rawcopy/run.sh  (smaller file, best of 3)
# The work files go to a fresh temporary directory (TMPDIR, default /tmp);
# a Wine server already running for the prefix is used and left running.
set -euo pipefail
size_mb=${SIZE_MB:-1024}
repeat=${REPEAT:-3}
. "$(dirname "$0")/wine_setup.sh"
src=$work/source.bin
echo "bench: writing a ${size_mb} MiB source file in $work"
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
r_dd=$(best_of "dd bs=128k" dd if="$src" of="$work/dest.bin" bs=128k status=none)
r_raw=$(best_of "rawcopy" "$wine" "$exe" -s "$(win "$src")" "$(win "$work/dest.bin")")
r_wine=$(best_of "wine cmd copy" "$wine" cmd /c copy "$(win "$src")" "$(win "$work/dest.bin")")

# The transfers: data-moving read and write calls of the rawcopy process and
# its threads, with the size they moved most often (the working buffer).
if command -v strace >/dev/null; then
  rm -f "$work/dest.bin" "$work/DEST.BIN"
  # One trace file per thread, so that no call is split across lines.
  mkdir "$work/trace"
  strace -ff -qq -e trace=read,write,pread64,pwrite64 -e signal=none -o "$work/trace/t" \
    "$wine" "$exe" -s "$(win "$src")" "$(win "$work/dest.bin")" </dev/null >/dev/null 2>&1 || true
  # The working buffer is the size moved most often; the transfers are the
  # calls on the file descriptors that moved it (so that Wine's own reads of
  # its libraries and its messages to the server are left out), in each
  # thread from its first such call on.
  awk 'FNR == 1 { file++ }
       $1 ~ /^(read|write|pread64|pwrite64)\(/ && $NF ~ /^[0-9]+$/ {
         split($1, a, "("); fd = a[2]; sub(",", "", fd)
         calls++; t[calls] = file; k[calls] = a[1] ~ /write/ ? "writes" : "reads"
         f[calls] = fd; bytes[calls] = $NF + 0; count[$NF + 0]++ }
       END {
         best = 0; for (s in count) if (s + 0 >= 4096 && count[s] > count[best]) best = s + 0
         for (i = 1; i <= calls; i++) if (bytes[i] == best) on[f[i]] = 1
         for (i = 1; i <= calls; i++) {
           if (bytes[i] == best) started[t[i]] = 1
           if (started[t[i]] && f[i] in on && bytes[i] > 0) n[k[i]]++
         }
         printf "rawcopy buffer %d bytes (%d KB); transfers: %d reads, %d writes\n",
                best, best / 1024, n["reads"], n["writes"] }' "$work"/trace/t.* >&2 || true
else
  echo "rawcopy transfers: strace not installed, not counted" >&2
fi

ratio=$(echo "$r_raw / $r_cp" | bc -l)
ratio_wine=$(echo "$r_raw / $r_wine" | bc -l)
printf 'rawcopy / cp = %.2f (goal >= 0.75); dd / cp = %.2f; rawcopy / wine copy = %.2f (goal >= 1.3)\n' \
  "$ratio" "$(echo "$r_dd / $r_cp" | bc -l)" "$ratio_wine"
ok=1
[ "$(echo "$ratio >= 0.75" | bc -l)" = 1 ] || ok=0
[ "$(echo "$ratio_wine >= 1.3" | bc -l)" = 1 ] || ok=0
if [ $ok = 1 ]; then echo "bench: goal met"; else echo "bench: goal NOT met"; exit 1; fi
