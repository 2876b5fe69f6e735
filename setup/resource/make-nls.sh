#!/usr/bin/env bash
# make-nls.sh SOURCE OUTPUT: one KEY=text record per source line (lines
# starting with # and empty lines are skipped), "\n" stands for a line end;
# each record is written followed by a NUL byte.
set -euo pipefail
mkdir -p "$(dirname "$2")"
grep -v -e '^#' -e '^$' "$1" | tr '\n' '\0' | sed -z 's/\\n/\n/g' > "$2.tmp"
mv "$2.tmp" "$2"
