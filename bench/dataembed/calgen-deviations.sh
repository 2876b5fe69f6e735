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

. "$top/bench/dataembed/calgen-orders.sh"
calgen_orders deviations "$count" 12
