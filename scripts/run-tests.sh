#!/usr/bin/env bash
# Runs CTest under the build tree's Wine prefix, with a persistent wine
# server and an Xvfb display for the GUI tests; stops both afterwards.
set -uo pipefail
build=$(cd "$1" && pwd) || { echo "tests: no build tree $1" >&2; exit 2; }; shift
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH
export DRX_REPORT_EXIT=1

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "tests: creating Wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  (unset DISPLAY; "$wine" wineboot -i </dev/null >/dev/null 2>&1)
  "$wineserver" -w
fi

pids=()
cleanup() {
  "$wineserver" -k >/dev/null 2>&1 || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

# Xvfb on a display number that it picks itself.
dfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dfile" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$dfile" ] && break; sleep 0.05; done
if [ -s "$dfile" ]; then export DISPLAY=":$(head -n1 "$dfile" | tr -d '[:space:]')"; else echo "tests: Xvfb did not start" >&2; fi
rm -f "$dfile"

# A persistent server, and one warm-up run so that Wine's own background
# processes do not start inside (and hold the pipes of) the first test.
"$wineserver" -p -f >/dev/null 2>&1 &
pids+=($!)
"$wine" cmd /c exit </dev/null >/dev/null 2>&1

jobs=${CTEST_JOBS:-$(( $(nproc) * 2 ))}
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs" "$@"
