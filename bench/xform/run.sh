#!/usr/bin/env bash
# Benchmark: xform against xsltproc (built from the same libxslt and
# libxml2 sources by the dependency build) on a 20 MB document, with a
# stylesheet that groups (keys) and sorts. Both run under the same Wine
# prefix in this one run, interleaved; the outputs must be identical.
# Where the time goes is shown by three measurements of each program:
# start-up (a tiny document), load (the 20 MB document with a stylesheet
# that outputs nothing: parse, tree, free) and the whole transformation
# (load, transformation, output). Each is the best of the runs, as wall
# time and as the process's CPU time (user + system), which a busy
# machine disturbs less.
# Goal: the whole transformation within 1.05 times xsltproc's wall time.
#   BUILD_DIR=build-xml bench/xform/run.sh [runs]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$top/build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
runs=${1:-3}
xform=$build/bin/xform.exe
xsltproc=$build/xmldeps/bin/xsltproc.exe
[ -f "$xform" ] && [ -f "$xsltproc" ] || { echo "build first: ./build.sh (xform and the XML dependency build)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$top/bench/xform/timing.sh"

python3 - "$work/big.xml" <<'PY'
import random, sys
random.seed(7)
regions = ["north", "south", "east", "west", "centre", "coast", "hills", "lakes"]
with open(sys.argv[1], "w") as f:
    f.write("<orders>\n")
    size, i = 0, 0
    while size < 20 * 1024 * 1024:
        line = ('<order id="%d" region="%s" customer="c%05d"><item sku="s%04d" qty="%d">%d.%02d</item>'
                '<note>order %d for customer c%05d</note></order>\n') % (
            i, random.choice(regions), random.randrange(20000), random.randrange(5000),
            random.randrange(1, 9), random.randrange(1, 999), random.randrange(100), i, random.randrange(20000))
        f.write(line); size += len(line); i += 1
    f.write("</orders>\n")
PY
cat >"$work/group.xsl" <<'XSL'
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" indent="yes"/>
  <xsl:key name="by-customer" match="order" use="@customer"/>
  <xsl:template match="/">
    <customers>
      <xsl:for-each select="orders/order[generate-id() = generate-id(key('by-customer', @customer)[1])]">
        <xsl:sort select="@region"/>
        <xsl:sort select="@customer"/>
        <xsl:variable name="mine" select="key('by-customer', @customer)"/>
        <customer id="{@customer}" region="{@region}" orders="{count($mine)}"
                  total="{format-number(sum($mine/item), '0.00')}">
          <xsl:for-each select="$mine">
            <xsl:sort select="item" data-type="number" order="descending"/>
            <order id="{@id}" value="{item}"/>
          </xsl:for-each>
        </customer>
      </xsl:for-each>
    </customers>
  </xsl:template>
</xsl:stylesheet>
XSL
cat >"$work/empty.xsl" <<'XSL'
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text"/>
  <xsl:template match="/"/>
</xsl:stylesheet>
XSL
echo '<orders><order id="1" region="north" customer="c00001"><item sku="s0001" qty="1">1.00</item></order></orders>' \
  >"$work/tiny.xml"
cd "$work"
: >xs.start; : >xp.start; : >xs.load; : >xp.load; : >xs.full; : >xp.full
for _ in $(seq "$runs"); do
  timed xform.tiny /dev/null "$xform" group.xsl tiny.xml >>xs.start
  timed xsltproc.tiny /dev/null "$xsltproc" group.xsl tiny.xml >>xp.start
  timed /dev/null /dev/null "$xform" empty.xsl big.xml >>xs.load
  timed /dev/null /dev/null "$xsltproc" empty.xsl big.xml >>xp.load
  timed xform.out /dev/null "$xform" group.xsl big.xml >>xs.full
  timed xsltproc.out /dev/null "$xsltproc" group.xsl big.xml >>xp.full
done
cmp -s xform.tiny xsltproc.tiny || { echo "outputs differ (tiny)" >&2; exit 1; }
cmp -s xform.out xsltproc.out || { echo "outputs differ" >&2; diff <(head -c 2000 xform.out) <(head -c 2000 xsltproc.out) >&2 || true; exit 1; }
echo "document: $(stat -c %s big.xml) bytes, output: $(stat -c %s xform.out) bytes; best of $runs runs"
echo "         xform (wall cpu)    xsltproc (wall cpu)   ratio (wall cpu)"
table xs xp start load full
goal xs xp full 1.05
