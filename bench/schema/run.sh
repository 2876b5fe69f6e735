#!/usr/bin/env bash
# Benchmark: a 20 MB instance validated by schema and by xmllint --schema
# (built from the same libxml2 sources by the dependency build), in the
# same run; both must find it valid.
# Goal: schema within 1.10 times xmllint's time.
#   BUILD_DIR=build-xml bench/schema/run.sh [runs]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$top/build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
runs=${1:-3}
schema=$build/bin/schema.exe
xmllint=$build/xmldeps/bin/xmllint.exe
[ -f "$schema" ] && [ -f "$xmllint" ] || { echo "build first: ./build.sh" >&2; exit 2; }
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat >orders.xsd <<'XSD'
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema">
  <xs:simpleType name="sku"><xs:restriction base="xs:string"><xs:pattern value="s[0-9]{4}"/></xs:restriction></xs:simpleType>
  <xs:element name="orders">
    <xs:complexType><xs:sequence>
      <xs:element name="order" maxOccurs="unbounded">
        <xs:complexType>
          <xs:sequence>
            <xs:element name="item" maxOccurs="unbounded">
              <xs:complexType><xs:simpleContent><xs:extension base="xs:decimal">
                <xs:attribute name="sku" type="sku" use="required"/>
                <xs:attribute name="qty" type="xs:positiveInteger" use="required"/>
              </xs:extension></xs:simpleContent></xs:complexType>
            </xs:element>
            <xs:element name="note" type="xs:string" minOccurs="0"/>
          </xs:sequence>
          <xs:attribute name="id" type="xs:nonNegativeInteger" use="required"/>
          <xs:attribute name="region" use="required">
            <xs:simpleType><xs:restriction base="xs:string">
              <xs:enumeration value="north"/><xs:enumeration value="south"/><xs:enumeration value="east"/><xs:enumeration value="west"/>
            </xs:restriction></xs:simpleType>
          </xs:attribute>
          <xs:attribute name="date" type="xs:date" use="required"/>
        </xs:complexType>
      </xs:element>
    </xs:sequence></xs:complexType>
  </xs:element>
</xs:schema>
XSD
python3 - <<'PY'
import random
random.seed(11)
regions = ["north", "south", "east", "west"]
with open("big.xml", "w") as f:
    f.write("<orders>\n")
    size, i = 0, 0
    while size < 20 * 1024 * 1024:
        items = "".join('<item sku="s%04d" qty="%d">%d.%02d</item>' % (random.randrange(10000), random.randrange(1, 9),
                        random.randrange(1000), random.randrange(100)) for _ in range(random.randrange(1, 4)))
        line = '<order id="%d" region="%s" date="2024-%02d-%02d">%s<note>order %d</note></order>\n' % (
            i, random.choice(regions), random.randrange(1, 13), random.randrange(1, 29), items, i)
        f.write(line); size += len(line); i += 1
    f.write("</orders>\n")
PY
"$wine" cmd /c exit >/dev/null 2>&1 || true
time_of() {
  local t0 t1
  t0=$(date +%s.%N); "$wine" "$@" >run.out 2>run.err; t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc
}
ss=(); xs=()
for _ in $(seq "$runs"); do
  ss+=("$(time_of "$schema" -F big.xml orders.xsd)")
  grep -q "Document is valid." run.out || { echo "schema: not valid" >&2; cat run.out run.err >&2; exit 1; }
  xs+=("$(time_of "$xmllint" --noout --schema orders.xsd big.xml)")
  grep -q "validates" run.err || { echo "xmllint: not valid" >&2; cat run.err >&2; exit 1; }
done
best() { sort -n | head -n1; }
tsch=$(printf '%s\n' "${ss[@]}" | best); txl=$(printf '%s\n' "${xs[@]}" | best)
ratio=$(echo "scale=3; $tsch / $txl" | bc)
echo "instance: $(stat -c %s big.xml) bytes; best of $runs runs"
echo "schema:  ${tsch}s"
echo "xmllint: ${txl}s"
echo "ratio:   $ratio (goal <= 1.10)"
if [ "$(echo "$ratio <= 1.10" | bc)" = 1 ]; then echo "goal met"; else echo "goal missed"; exit 1; fi
