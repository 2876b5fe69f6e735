#!/usr/bin/env bash
# Benchmark: setup's tree copy against Wine's "xcopy /e /i" on a tree of
# 10,000 files in 500 directories, in the same run and prefix.
#   BUILD_DIR=build-setup bench/setup-treecopy/run.sh
# Goal: the tree copy is at least as fast as xcopy. Also checks that the copy
# counts 10,000 files and that the delete leaves nothing behind, and shows
# the delete's time beside Wine's "rmdir /s /q" on the xcopy tree.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
run() { "$build/wine-exec" "$@"; }
tool="$build/tests/treecopy_tool.exe"
[ -f "$tool" ] || { echo "build treecopy_tool first (cmake --build $build --target treecopy_tool)" >&2; exit 2; }
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all
# The prefix's wine server may serve a test run: it is never stopped here
# (a server this script causes to start ends by itself when idle).
work=$(mktemp -d "${TMPDIR:-/tmp}/setup-treecopy.XXXXXX")
trap 'rm -rf "$work"' EXIT
win() { echo "Z:$(echo "$1" | tr / '\\')"; }
src=$(win "$work/src")
run "$tool" make "$src" 500 10000
t0=$(date +%s.%N)
run "$tool" copy "$src" "$(win "$work/ours")"
t1=$(date +%s.%N)
run xcopy /e /i /q "$src" "$(win "$work/xcopy")" >/dev/null
t2=$(date +%s.%N)
count=$(run "$tool" count "$(win "$work/ours")" | tr -d '\r')
t3=$(date +%s.%N)
run "$tool" delete "$(win "$work/ours")"
t4=$(date +%s.%N)
run cmd /c rmdir /s /q "$(win "$work/xcopy")"
t5=$(date +%s.%N)
left=$([ -e "$work/ours" ] && echo yes || echo no)
ours=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
theirs=$(awk -v a="$t1" -v b="$t2" 'BEGIN { print b - a }')
deleted=$(awk -v a="$t3" -v b="$t4" 'BEGIN { print b - a }')
rmdir=$(awk -v a="$t4" -v b="$t5" 'BEGIN { print b - a }')
printf 'tree copy: %.2f s   xcopy /e /i: %.2f s   files counted: %s   left after delete: %s\n' \
  "$ours" "$theirs" "$count" "$left"
printf 'delete: %.2f s   rmdir /s /q: %.2f s\n' "$deleted" "$rmdir"
if [ "$count" != 10000 ] || [ "$left" != no ]; then echo "FAIL: count or delete"; exit 1; fi
if awk -v a="$ours" -v b="$theirs" 'BEGIN { exit !(a <= b) }'; then echo "goal met"; else echo "goal missed"; exit 1; fi
