#!/usr/bin/env bash
# Benchmark: a stylesheet of many small included modules (the most byte
# code holds), each with many texts, compiled to byte code against the
# same stylesheet compiled by the XSLT processor from its sources, timed
# inside one process (stylevm_loadbench, the median of the rounds). The
# processor's own work grows faster than the size here (it walks the
# modules it has read for each one it reads); the byte code's part must
# not add to that. Goal: the compile to byte code at most 3 times the
# compile from the sources.
#   BUILD_DIR=build-xml bench/stylevm/modules.sh [modules] [texts] [rounds]
set -euo pipefail
modules=${1:-4000}
texts=${2:-200}
rounds=${3:-3}
. "$(dirname "$0")/setup.sh"

python3 - "$modules" "$texts" <<'PY'
import sys
modules, texts = int(sys.argv[1]), int(sys.argv[2])
head = '<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">\n'
text = "a text longer than a name, kept as it stands in every place it is used"
for m in range(modules):
    with open("m%d.xsl" % m, "w") as f:
        f.write(head + '<xsl:template name="t%d">' % m + "<e>%s</e>" % text * texts + "</xsl:template></xsl:stylesheet>\n")
with open("many.xsl", "w") as f:
    f.write(head + "".join('<xsl:include href="m%d.xsl"/>\n' % m for m in range(modules)))
    f.write('<xsl:template match="/"><r/></xsl:template></xsl:stylesheet>\n')
PY
"$wine" "$stylevm" -c many.xsl >/dev/null
[ -f many.stylevm ] || { echo "compile failed" >&2; exit 1; }

times=$("$wine" "$bench" many.xsl many.stylevm "$rounds" | tr -d '\r')
source=$(echo "$times" | sed -n 's/^source //p'); compile=$(echo "$times" | sed -n 's/^compile //p')
ratio=$(echo "scale=2; $compile / $source" | bc)
echo "stylesheet: $(cat many.xsl m*.xsl | wc -c) bytes in $((modules + 1)) modules; byte code $(stat -c %s many.stylevm) bytes"
echo "compiled from the sources: ${source} ms (median of $rounds)"
echo "compiled to byte code:     ${compile} ms"
echo "ratio:                     $ratio (goal <= 3)"
if [ "$(echo "$ratio <= 3" | bc)" = 1 ]; then echo "goal met"; else echo "goal missed"; exit 1; fi
