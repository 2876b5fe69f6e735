# Sourced by the calgen benchmarks, after bench/wine.sh, with definition()
# defined (count order -> a definition of one calendar of that many
# records, "in-order" or "shuffled"): times calgen on a tenth of the
# records and on all of them, in each order, checks each calendar file's
# size and that both orders give the same file, and returns 0 when every
# goal was met.
#   calgen_orders WHAT COUNT RECORD_BYTES
# Goal: for each order the full compile at most 20 times the tenth
# (linear: about 10; each record placed by a walk of the earlier ones:
# about 100), and under 10 s.
calgen_now() { date +%s.%N; }
calgen_run() {  # what count record_bytes order -> seconds
  local dir=$work/$4-$2
  mkdir -p "$dir"
  definition "$2" "$4" >"$dir/cal.nlt"
  (cd "$dir"
   t0=$(calgen_now)
   "$wine" "$exe" cal.nlt >out.txt 2>err.txt || { echo "bench: calgen failed on $2 $1:" >&2; tail -3 err.txt >&2; exit 1; }
   t1=$(calgen_now)
   size=$(stat -c %s gregor.nlb)
   [ "$size" -eq $((8 + $3 * $2)) ] || { echo "bench: gregor.nlb of $size bytes for $2 $1" >&2; exit 1; }
   echo "$t1 - $t0" | bc)
}
calgen_orders() {
  local what=$1 count=$2 bytes=$3 met=1 order small full ratio
  for order in in-order shuffled; do
    small=$(calgen_run "$what" $((count / 10)) "$bytes" $order)
    full=$(calgen_run "$what" "$count" "$bytes" $order)
    ratio=$(echo "scale=1; $full / $small" | bc)
    printf 'bench: calgen %s %d %s %.2f s, %d %s %.2f s, ratio %s (goal <= 20, full <= 10 s)\n' \
      "$order" $((count / 10)) "$what" "$small" "$count" "$what" "$full" "$ratio"
    [ "$(echo "$full / $small <= 20 && $full <= 10" | bc)" = 1 ] || met=0
  done
  # The records are the same, only their order in the definition differs.
  cmp -s "$work/in-order-$count/gregor.nlb" "$work/shuffled-$count/gregor.nlb" ||
    { echo "bench: the shuffled definition gave another calendar file" >&2; met=0; }
  [ "$met" = 1 ]
}
