#!/usr/bin/env bash
# calgen on one calendar of many eras (64,000 by default, near the 65,535
# a calendar file can count), every era with names of its own, given in
# order of their start and then shuffled: for each order the time of the
# compile against the time of a compile of a tenth of them. Storing the
# eras grows linearly with their count in either order (plus a sort of
# n log n), so ten times the eras take about ten times as long, not a
# hundred; the shuffled definition gives the same calendar file.
# Goal: for each order the full compile at most 20 times the tenth
# (linear: about 10; each era placed by a walk of the earlier ones:
# about 100), and under 10 s.
#   BUILD_DIR=build-x bench/dataembed/calgen-eras.sh     (default build/)
#   ERAS=64000 bench/dataembed/calgen-eras.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
eras=${ERAS:-64000}
exe=$build/bin/calgen.exe
[ -f "$exe" ] || { echo "bench: build calgen first ($exe)" >&2; exit 2; }

. "$top/bench/wine.sh" calgen

# One calendar, eras one day long from JAN-01-1000 on, named by their
# number ("E00042", given in hexadecimal: no two differ only in case).
definition() {  # eras order
  python3 - "$1" "$2" <<'PY'
import datetime, random, sys
n = int(sys.argv[1])
order = list(range(n))
if sys.argv[2] == 'shuffled':
    random.Random(1).shuffle(order)
out = ['calendar\n  calendar_name = "Gregorian"\nenddefine calendar\n']
day = datetime.date(1000, 1, 1)
for i in order:
    d = (day + datetime.timedelta(days=i)).strftime('%b-%d-%Y').upper()
    h = ('E%05d' % i).encode().hex().upper()
    out.append('calendar_era\n  era_full_name = "%s" era_abbr_name = "%s"\n'
               '  ruler_full_name = "%s" ruler_abbr_name = "%s"\n'
               '  start_date = "%s AD" end_date = "%s AD"\nenddefine calendar_era\n' % (h, h, h, h, d, d))
sys.stdout.write(''.join(out))
PY
}

now() { date +%s.%N; }
run() {  # eras order -> seconds
  mkdir -p "$work/$2-$1"
  definition "$1" "$2" >"$work/$2-$1/cal.nlt"
  (cd "$work/$2-$1"
   t0=$(now)
   "$wine" "$exe" cal.nlt >out.txt 2>err.txt || { echo "bench: calgen failed on $1 eras:" >&2; tail -3 err.txt >&2; exit 1; }
   t1=$(now)
   size=$(stat -c %s gregor.nlb)
   [ "$size" -eq $((8 + 136 * $1)) ] || { echo "bench: gregor.nlb of $size bytes for $1 eras" >&2; exit 1; }
   echo "$t1 - $t0" | bc)
}
met=1
for order in in-order shuffled; do
  small=$(run $((eras / 10)) $order)
  full=$(run "$eras" $order)
  ratio=$(echo "scale=1; $full / $small" | bc)
  printf 'bench: calgen %s %d eras %.2f s, %d eras %.2f s, ratio %s (goal <= 20, full <= 10 s)\n' \
    "$order" "$((eras / 10))" "$small" "$eras" "$full" "$ratio"
  [ "$(echo "$full / $small <= 20 && $full <= 10" | bc)" = 1 ] || met=0
done
# The eras are the same, only their order in the definition differs.
cmp -s "$work/in-order-$eras/gregor.nlb" "$work/shuffled-$eras/gregor.nlb" ||
  { echo "bench: the shuffled definition gave another calendar file" >&2; met=0; }
[ "$met" = 1 ]
