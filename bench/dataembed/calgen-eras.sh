#!/usr/bin/env bash
# calgen on one calendar of many eras given in order of their start
# (64,000 by default, near the 65,535 a calendar file can count), every
# era with names of its own: the time of the compile against the time
# of a compile of a tenth of them. Storing the eras grows linearly with
# their count when they come in order, so ten times the eras take about
# ten times as long, not a hundred.
# Goal: the full compile at most 20 times the tenth (linear: about 10;
# each era checked against every earlier one: about 100), and under 10 s.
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
definition() {
  python3 - "$1" <<'PY'
import datetime, sys
n = int(sys.argv[1])
out = ['calendar\n  calendar_name = "Gregorian"\nenddefine calendar\n']
day = datetime.date(1000, 1, 1)
for i in range(n):
    d = (day + datetime.timedelta(days=i)).strftime('%b-%d-%Y').upper()
    h = ('E%05d' % i).encode().hex().upper()
    out.append('calendar_era\n  era_full_name = "%s" era_abbr_name = "%s"\n'
               '  ruler_full_name = "%s" ruler_abbr_name = "%s"\n'
               '  start_date = "%s AD" end_date = "%s AD"\nenddefine calendar_era\n' % (h, h, h, h, d, d))
sys.stdout.write(''.join(out))
PY
}

now() { date +%s.%N; }
run() {  # eras -> seconds
  mkdir -p "$work/$1"
  definition "$1" >"$work/$1/cal.nlt"
  (cd "$work/$1"
   t0=$(now)
   "$wine" "$exe" cal.nlt >out.txt 2>err.txt || { echo "bench: calgen failed on $1 eras:" >&2; tail -3 err.txt >&2; exit 1; }
   t1=$(now)
   size=$(stat -c %s gregor.nlb)
   [ "$size" -eq $((8 + 136 * $1)) ] || { echo "bench: gregor.nlb of $size bytes for $1 eras" >&2; exit 1; }
   echo "$t1 - $t0" | bc)
}
small=$(run $((eras / 10)))
full=$(run "$eras")
ratio=$(echo "scale=1; $full / $small" | bc)
printf 'bench: calgen %d eras %.2f s, %d eras %.2f s, ratio %s (goal <= 20, full <= 10 s)\n' \
  "$((eras / 10))" "$small" "$eras" "$full" "$ratio"
[ "$(echo "$full / $small <= 20 && $full <= 10" | bc)" = 1 ]
