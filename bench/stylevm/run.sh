#!/usr/bin/env bash
# Benchmark: getting a large stylesheet (a main module and included
# modules) ready to run, compiled from its source files (parsed and
# compiled by the XSLT processor) and loaded from its byte code, timed
# inside one process (stylevm_loadbench, the clock's median over the
# rounds) so that Wine's start-up and the transformation stay out; the
# compile to byte code is shown too. Checks
# first that the byte code and the sources give the same output on a
# small document. Goal: the load from byte code at least 3 times faster
# than the compile from the sources.
#   BUILD_DIR=build-xml bench/stylevm/run.sh [templates] [modules] [rounds]
set -euo pipefail
templates=${1:-6000}
modules=${2:-8}
rounds=${3:-9}
. "$(dirname "$0")/setup.sh"

python3 - "$templates" "$modules" <<'PY'
import sys
templates, modules = int(sys.argv[1]), int(sys.argv[2])
head = '<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">\n'
def template(i):
    s = ('<xsl:template match="e[@k=%d]"><o n="{@k}" s="{string-length(normalize-space(.))}">'
         '<xsl:value-of select="concat(substring(., 1, %d), \'-\', translate(@k, \'0123456789\', \'abcdefghij\'))"/>'
         '<xsl:if test="count(preceding-sibling::e[@k &gt; %d]) &gt; 0">p</xsl:if></o></xsl:template>\n' % (i, i % 7 + 1, i))
    if i % 50 == 0:
        s += '<xsl:variable name="v%d" select="sum(//e[@k &lt; %d]/@k) div %d"/>\n' % (i, i, i + 1)
    return s
per = templates // (modules + 1)
for m in range(modules):
    with open("inc%d.xsl" % m, "w") as f:
        f.write(head + "".join(template(i) for i in range(m * per, (m + 1) * per)) + "</xsl:stylesheet>\n")
with open("big.xsl", "w") as f:
    f.write(head + "".join('<xsl:include href="inc%d.xsl"/>\n' % m for m in range(modules)))
    f.write('<xsl:output method="xml" indent="no"/>\n')
    f.write('<xsl:template match="/"><r><xsl:apply-templates select="//e"/></r></xsl:template>\n')
    f.write("".join(template(i) for i in range(modules * per, templates)) + "</xsl:stylesheet>\n")
with open("d.xml", "w") as f:
    f.write('<doc><e k="1">one</e><e k="%d">last</e></doc>\n' % (templates - 1))
PY
"$wine" "$stylevm" -c big.xsl >/dev/null
[ -f big.stylevm ] || { echo "compile failed" >&2; exit 1; }
"$wine" "$stylevm" -t big.stylevm d.xml outstream >bc.out
"$wine" "$stylevm" -ct big.xsl d.xml outstream >src.out
cmp -s bc.out src.out || { echo "byte code and sources give different output" >&2; exit 1; }

times=$("$wine" "$bench" big.xsl big.stylevm "$rounds" | tr -d '\r')
source=$(echo "$times" | sed -n 's/^source //p'); compile=$(echo "$times" | sed -n 's/^compile //p')
load=$(echo "$times" | sed -n 's/^load //p')
ratio=$(echo "scale=2; $source / $load" | bc)
size=$(cat big.xsl inc*.xsl | wc -c)
echo "stylesheet: $size bytes in $((modules + 1)) modules, $templates templates; byte code $(stat -c %s big.stylevm) bytes"
echo "compiled from the sources: ${source} ms (median of $rounds)"
echo "compiled to byte code:     ${compile} ms"
echo "loaded from byte code:     ${load} ms"
echo "speed-up:                  $ratio (goal >= 3)"
if [ "$(echo "$ratio >= 3" | bc)" = 1 ]; then echo "goal met"; else echo "goal missed"; exit 1; fi
