#!/usr/bin/env bash
# calgen on one calendar of many deviations (64,000 by default, near the
# 65,535 a calendar file can count), each of a start of its own, given in
# order of their start and then shuffled: for each order the time of the
# compile against the time of a compile of a tenth of them. Each record is
# placed among the earlier ones by a search that grows with the logarithm
# of their count, so ten times the records take about ten times as long,
# not a hundred.
# Goal: for each order the full compile at most 20 times the tenth
# (linear: about 10; each record placed by a walk of the earlier ones:
# about 100), and under 10 s.
#   BUILD_DIR=build-x bench/dataembed/calgen-deviations.sh     (default build/)
#   DEVIATIONS=64000 bench/dataembed/calgen-deviations.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
count=${DEVIATIONS:-64000}
exe=$build/bin/calgen.exe
[ -f "$exe" ] || { echo "bench: build calgen first ($exe)" >&2; exit 2; }

. "$top/bench/wine.sh" calgen-deviations

# One calendar, one deviation every third day from JAN-01-1000 on, each
# with an end of its own (so that the order they come in does not change
# the file) and a value from its number.
definition() {  # count order
  python3 - "$1" "$2" <<'PY'
import datetime, random, sys
n = int(sys.argv[1])
order = list(range(n))
if sys.argv[2] == 'shuffled':
    random.Random(1).shuffle(order)
day = datetime.date(1000, 1, 1)
def text(d):
    return d.strftime('%b-%d-%Y').upper() + ' AD'
out = ['calendar\n  calendar_name = "Gregorian"\nenddefine calendar\ncalendar_deviation\n  deviation_data = {\n']
for i in order:
    start = day + datetime.timedelta(days=3 * i)
    out.append('    < "%s" "%s" > : %d\n' % (text(start), text(start + datetime.timedelta(days=1)), i % 65536))
out.append('  }\nenddefine calendar_deviation\n')
sys.stdout.write(''.join(out))
PY
}

now() { date +%s.%N; }
run() {  # count order -> seconds
  mkdir -p "$work/$2-$1"
  definition "$1" "$2" >"$work/$2-$1/cal.nlt"
  (cd "$work/$2-$1"
   t0=$(now)
   "$wine" "$exe" cal.nlt >out.txt 2>err.txt || { echo "bench: calgen failed on $1 deviations:" >&2; tail -3 err.txt >&2; exit 1; }
   t1=$(now)
   size=$(stat -c %s gregor.nlb)
   [ "$size" -eq $((8 + 12 * $1)) ] || { echo "bench: gregor.nlb of $size bytes for $1 deviations" >&2; exit 1; }
   echo "$t1 - $t0" | bc)
}
met=1
for order in in-order shuffled; do
  small=$(run $((count / 10)) $order)
  full=$(run "$count" $order)
  ratio=$(echo "scale=1; $full / $small" | bc)
  printf 'bench: calgen %s %d deviations %.2f s, %d deviations %.2f s, ratio %s (goal <= 20, full <= 10 s)\n' \
    "$order" "$((count / 10))" "$small" "$count" "$full" "$ratio"
  [ "$(echo "$full / $small <= 20 && $full <= 10" | bc)" = 1 ] || met=0
done
# The records are the same, only their order in the definition differs.
cmp -s "$work/in-order-$count/gregor.nlb" "$work/shuffled-$count/gregor.nlb" ||
  { echo "bench: the shuffled definition gave another calendar file" >&2; met=0; }
[ "$met" = 1 ]
