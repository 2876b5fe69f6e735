# Sourced by the scripts here, with $build set and the work directory's
# tag as $1: the build tree's Wine prefix, a work directory ($work)
# removed at the end, and a persistent wine server (only a server the
# script started is stopped: when one was running already, ours found it
# and ended at once).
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
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
"$wineserver" -p -f >/dev/null 2>&1 &
server_pid=$!
"$wine" cmd /c exit </dev/null >/dev/null 2>&1
