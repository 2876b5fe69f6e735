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

. "$top/bench/dataembed/calgen-orders.sh"
calgen_orders eras "$eras" 136
