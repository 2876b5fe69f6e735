# Sourced by the rawcopy benchmarks: finds the built rawcopy, sets up the
# build's Wine prefix with a persistent server (one already running for the
# prefix is used and left running), and makes a fresh work directory that
# goes at exit. Sets top, build, exe, wine, work and win().
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
exe=$build/bin/rawcopy.exe
[ -f "$exe" ] || { echo "bench: build rawcopy first ($exe)" >&2; exit 2; }

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  (unset DISPLAY; "$wine" wineboot -i </dev/null >/dev/null 2>&1)
  "$wineserver" -w
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-rawcopy.XXXXXX")
server_pid=""
cleanup() {
  rm -rf "$work"
  # Only a server this script started is stopped, by its own pid.
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
# A persistent server keeps start-up out of the timings. When one runs for
# the prefix already, this one ends at once and the running one serves.
"$wineserver" -p -f >/dev/null 2>&1 &
pid=$!
sleep 1
if kill -0 "$pid" 2>/dev/null; then server_pid=$pid; else wait "$pid" 2>/dev/null || true; fi
"$wine" cmd /c exit </dev/null >/dev/null 2>&1

win() { echo "Z:$1" | tr / '\\'; }
