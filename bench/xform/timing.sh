# Timing helpers for the XML benchmarks (sourced by bench/xform/run.sh
# and bench/schema/run.sh, which set build and work). The programs run
# under the build tree's Wine prefix; a wine server already running there
# is used, none is stopped.
#   timed OUT ERR PROGRAM ARGS...  runs once; prints "wall cpu" (seconds,
#                                  cpu = user + system of the process)
#   table A B PHASE...             one line per phase: the best runs of the
#                                  files A.PHASE and B.PHASE, and their ratios
#   goal A B PHASE LIMIT           the wall ratio of one phase against LIMIT;
#                                  fails when it is above
wine=/usr/lib/wine/wine64
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# A process started just after one that used gigabytes waits seconds
# under Wine (measured: 4-6 s, with almost no CPU time) while the
# earlier one is torn down. An untimed start takes that wait, so that
# no timed run pays for the run before it.
settle() { "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true; }

timed() {
  local out=$1 err=$2; shift 2
  settle
  /usr/bin/time -f "%e %U %S" -o "$work/.time" "$wine" "$@" >"$out" 2>"$err" || true
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/.time"
}

best() { sort -n -k1,1 | head -n1; }

ratio() {
  local d=$2
  [ "$(echo "$d > 0" | bc)" = 1 ] || d=0.01
  echo "scale=3; $1 / $d" | bc
}

table() {
  local a=$1 b=$2 phase aw ac bw bc; shift 2
  for phase in "$@"; do
    read -r aw ac < <(best <"$a.$phase"); read -r bw bc < <(best <"$b.$phase")
    printf "%-8s %8ss %8ss %10ss %8ss %9s %6s\n" "$phase" "$aw" "$ac" "$bw" "$bc" "$(ratio "$aw" "$bw")" "$(ratio "$ac" "$bc")"
  done
}

goal() {
  local aw bw r
  read -r aw _ < <(best <"$1.$3"); read -r bw _ < <(best <"$2.$3")
  r=$(ratio "$aw" "$bw")
  echo "ratio:   $r (goal <= $4)"
  if [ "$(echo "$r <= $4" | bc)" = 1 ]; then echo "goal met"; else echo "goal missed"; return 1; fi
}

settle
