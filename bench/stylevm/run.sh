#!/usr/bin/env bash
# Benchmark: a large stylesheet applied to many small documents by stylevm,
# once from its byte code (stylevm -t) and once compiled from source each
# time (stylevm -ct), in the same run; the outputs must be identical.
# Goal: the byte-code runs at least 2 times faster.
#   BUILD_DIR=build-xml bench/stylevm/run.sh [documents] [templates]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$top/build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
docs=${1:-40}
templates=${2:-6000}
stylevm=$build/bin/stylevm.exe
[ -f "$stylevm" ] || { echo "build first: ./build.sh" >&2; exit 2; }
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - "$docs" "$templates" <<'PY'
import sys
docs, templates = int(sys.argv[1]), int(sys.argv[2])
with open("big.xsl", "w") as f:
    f.write('<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">\n')
    f.write('<xsl:output method="xml" indent="no"/>\n')
    f.write('<xsl:template match="/"><r><xsl:apply-templates select="//e"/></r></xsl:template>\n')
    for i in range(templates):
        f.write('<xsl:template match="e[@k=%d]"><o n="{@k}" s="{string-length(normalize-space(.))}">'
                '<xsl:value-of select="concat(substring(., 1, %d), \'-\', translate(@k, \'0123456789\', \'abcdefghij\'))"/>'
                '<xsl:if test="count(preceding-sibling::e[@k &gt; %d]) &gt; 0">p</xsl:if></o></xsl:template>\n'
                % (i, i % 7 + 1, i))
        if i % 50 == 0:
            f.write('<xsl:variable name="v%d" select="sum(//e[@k &lt; %d]/@k) div %d"/>\n' % (i, i, i + 1))
    f.write('</xsl:stylesheet>\n')
for d in range(docs):
    with open("d%03d.xml" % d, "w") as f:
        f.write("<doc>" + "".join('<e k="%d">text %d of %d</e>' % ((d * 37 + j * 11) % templates, j, d) for j in range(20)) + "</doc>\n")
PY
"$wine" cmd /c exit >/dev/null 2>&1 || true
"$wine" "$stylevm" -c big.xsl >/dev/null
[ -f big.stylevm ] || { echo "compile failed" >&2; exit 1; }

t0=$(date +%s.%N)
for f in d*.xml; do "$wine" "$stylevm" -t big.stylevm "$f" outstream >"${f%.xml}.bc.out"; done
t1=$(date +%s.%N)
for f in d*.xml; do "$wine" "$stylevm" -ct big.xsl "$f" outstream >"${f%.xml}.src.out"; done
t2=$(date +%s.%N)
for f in d*.xml; do cmp -s "${f%.xml}.bc.out" "${f%.xml}.src.out" || { echo "outputs differ for $f" >&2; exit 1; }; done
tb=$(echo "$t1 - $t0" | bc); ts=$(echo "$t2 - $t1" | bc)
ratio=$(echo "scale=3; $ts / $tb" | bc)
echo "stylesheet: $(stat -c %s big.xsl) bytes, $templates templates; byte code $(stat -c %s big.stylevm) bytes; $docs documents"
echo "from byte code (-t):      ${tb}s"
echo "compiled each time (-ct): ${ts}s"
echo "speed-up:                 $ratio (goal >= 2)"
if [ "$(echo "$ratio >= 2" | bc)" = 1 ]; then echo "goal met"; else echo "goal missed"; exit 1; fi
