#!/usr/bin/env bash
# Benchmark: a 20 MB instance validated by schema and by xmllint --schema
# (built from the same libxml2 sources by the dependency build), in the
# same run, interleaved; both must find it valid. Start-up is measured
# apart, on a tiny instance; each figure is the best of the runs, as wall
# time and as the process's CPU time (user + system), which a busy machine
# disturbs less (timing helpers: bench/xform/timing.sh).
# Goal: schema within 1.05 times xmllint's wall time.
#   BUILD_DIR=build-xml bench/schema/run.sh [runs]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$top/build}
case "$build" in /*) ;; *) build=$top/$build ;; esac
runs=${1:-5}
schema=$build/bin/schema.exe
xmllint=$build/xmldeps/bin/xmllint.exe
[ -f "$schema" ] && [ -f "$xmllint" ] || { echo "build first: ./build.sh" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$top/bench/xform/timing.sh"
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
echo '<orders><order id="1" region="north" date="2024-01-01"><item sku="s0001" qty="1">1.00</item></order></orders>' \
  >tiny.xml
: >s.start; : >x.start; : >s.full; : >x.full
valid() { grep -q "$2" "$1" || { echo "$3: not valid" >&2; cat run.out run.err >&2; exit 1; }; }
for _ in $(seq "$runs"); do
  timed run.out run.err "$schema" -F tiny.xml orders.xsd >>s.start; valid run.out "Document is valid." schema
  timed run.out run.err "$xmllint" --noout --schema orders.xsd tiny.xml >>x.start; valid run.err validates xmllint
  timed run.out run.err "$schema" -F big.xml orders.xsd >>s.full; valid run.out "Document is valid." schema
  timed run.out run.err "$xmllint" --noout --schema orders.xsd big.xml >>x.full; valid run.err validates xmllint
done
echo "instance: $(stat -c %s big.xml) bytes; best of $runs runs"
echo "         schema (wall cpu)   xmllint (wall cpu)    ratio (wall cpu)"
table s x start full
goal s x full 1.05
