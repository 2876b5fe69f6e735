# Sourced by the rawcopy benchmarks: finds the built rawcopy and sets up
# Wine as bench/wine.sh does. Sets top, build, exe, wine, work and win().
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
exe=$build/bin/rawcopy.exe
[ -f "$exe" ] || { echo "bench: build rawcopy first ($exe)" >&2; exit 2; }

. "$top/bench/wine.sh" rawcopy
