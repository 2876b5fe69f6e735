# Sourced by this folder's benchmarks: the build's stylevm and the
# in-process timer, Wine's settings for them, and a scratch folder that
# the script works in and that goes when it ends.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${BUILD_DIR:-$top/build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
stylevm=$build/bin/stylevm.exe
bench=$build/tests/stylevm_loadbench.exe
[ -f "$stylevm" ] && [ -f "$bench" ] || { echo "build first: ./build.sh" >&2; exit 2; }
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="Z:$(echo "$build/bin" | tr / '\\')"
wine=/usr/lib/wine/wine64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
