# Sourced by the benchmark scripts, with $build set to the build tree and a
# tag for the work directory as $1: the build tree's Wine prefix (made if
# it is not there yet), a fresh work directory ($work) removed at exit, a
# persistent wine server that keeps start-up out of the timings, and win()
# (a Linux path as its Windows name on Z:). Sets wine and wineserver too.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  (unset DISPLAY; "$wine" wineboot -i </dev/null >/dev/null 2>&1)
  "$wineserver" -w
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-$1.XXXXXX")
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
# When a server runs for the prefix already, this one ends at once and the
# running one serves (and is left running).
"$wineserver" -p -f >/dev/null 2>&1 &
pid=$!
sleep 1
if kill -0 "$pid" 2>/dev/null; then server_pid=$pid; else wait "$pid" 2>/dev/null || true; fi
"$wine" cmd /c exit </dev/null >/dev/null 2>&1

win() { echo "Z:$1" | tr / '\\'; }
