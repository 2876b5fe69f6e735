# Sourced by this folder's benchmarks: the build's stylevm and the
# in-process timer, and (through bench/wine.sh) the build's Wine prefix
# and a scratch folder that the script works in and that goes when it ends.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${BUILD_DIR:-$top/build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
stylevm=$build/bin/stylevm.exe
bench=$build/tests/stylevm_loadbench.exe
[ -f "$stylevm" ] && [ -f "$bench" ] || { echo "build first: ./build.sh" >&2; exit 2; }
. "$top/bench/wine.sh" stylevm
export WINEPATH="Z:$(echo "$build/bin" | tr / '\\')"
cd "$work"
