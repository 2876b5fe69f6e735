#!/usr/bin/env bash
# Benchmark: xform against xsltproc (built from the same libxslt and
# libxml2 sources by the dependency build) on a 20 MB document, with a
# stylesheet that groups (keys) and sorts. Both run under the same Wine
# prefix in this one run; the outputs must be identical.
# Goal: xform within 1.10 times xsltproc's time.
#   BUILD_DIR=build-xml bench/xform/run.sh [runs]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$top/build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
runs=${1:-3}
xform=$build/bin/xform.exe
xsltproc=$build/xmldeps/bin/xsltproc.exe
[ -f "$xform" ] && [ -f "$xsltproc" ] || { echo "build first: ./build.sh (xform and the XML dependency build)" >&2; exit 2; }
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
cd "$work"
"$wine" cmd /c exit >/dev/null 2>&1 || true
best() { sort -n | head -n1; }
time_of() {  # prints seconds of one run; output goes to $1
  local out=$1; shift
  local t0 t1
  t0=$(date +%s.%N); "$wine" "$@" >"$out" 2>/dev/null; t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc
}
xs=(); xp=()
for _ in $(seq "$runs"); do
  xs+=("$(time_of xform.out "$xform" group.xsl big.xml)")
  xp+=("$(time_of xsltproc.out "$xsltproc" group.xsl big.xml)")
done
cmp -s xform.out xsltproc.out || { echo "outputs differ" >&2; diff <(head -c 2000 xform.out) <(head -c 2000 xsltproc.out) >&2 || true; exit 1; }
tx=$(printf '%s\n' "${xs[@]}" | best); tp=$(printf '%s\n' "${xp[@]}" | best)
ratio=$(echo "scale=3; $tx / $tp" | bc)
echo "document: $(stat -c %s big.xml) bytes; best of $runs runs"
echo "xform:    ${tx}s"
echo "xsltproc: ${tp}s"
echo "ratio:    $ratio (goal <= 1.10)"
if [ "$(echo "$ratio <= 1.10" | bc)" = 1 ]; then echo "goal met"; else echo "goal missed"; exit 1; fi
