#!/usr/bin/env bash
# Times kelvo-tree svg on large trees and measures its memory.
#
#   bench/svg_bench.sh BUILD_DIR [--leaves "10000 100000 1000000"] [--before OTHER_BUILD_DIR]
#
# For each number of leaves it writes two Newick trees with a support at
# every inner node: a balanced one (the leaves halved recursively) and a
# ladder (each group one leaf larger than the one it holds). It draws each
# with /usr/bin/time -v, and with --before also with the kelvo-tree of
# another build, to set the figures side by side and to check that both
# pictures have the same bytes. The target: 100,000 leaves in a second or
# two, the time and memory growing about as the tree. Columns: leaves,
# shape, build, seconds, peak resident memory in MiB, the picture's size in
# bytes, the first 12 digits of its md5, and ok (status 0, and with --before
# the same md5 as the other build's).
set -uo pipefail

usage() {
  echo 'usage: bench/svg_bench.sh BUILD_DIR [--leaves "10000 100000 1000000"] [--before OTHER_BUILD_DIR]' >&2
  exit 2
}
[ $# -ge 1 ] || usage
build_dir=$1
shift
leaves="10000 100000 1000000"
before=""
while [ $# -gt 0 ]; do
  case "$1" in
    --leaves) [ $# -ge 2 ] || usage; leaves=$2; shift 2 ;;
    --before) [ $# -ge 2 ] || usage; before=$2; shift 2 ;;
    *) usage ;;
  esac
done
[ -x "$build_dir/bin/kelvo-tree" ] || { echo "svg_bench: $build_dir/bin/kelvo-tree is not built" >&2; exit 2; }
[ -z "$before" ] || [ -x "$before/bin/kelvo-tree" ] || { echo "svg_bench: $before/bin/kelvo-tree is not built" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "svg_bench: needs /usr/bin/time (Debian package time)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The trees are printed as they are made: a string of 10^6 leaves built by
# appending would take awk quadratic time.
ladder() {
  awk -v n="$1" 'BEGIN {
    for (k = 1; k < n; ++k) printf "("
    printf "t0:0.1,t1:0.1)"
    for (k = 2; k < n; ++k) printf "%d:0.1,t%d:0.1)", k % 101, k
    print ";"
  }'
}
balanced() {
  awk -v n="$1" '
    function tree(lo, hi, root,   mid) {
      if (lo == hi) { printf "t%d:0.1", lo; return }
      mid = int((lo + hi) / 2)
      printf "("; tree(lo, mid, 0); printf ","; tree(mid + 1, hi, 0); printf ")"
      if (!root) printf "%d:0.1", (lo * 7 + hi) % 101
    }
    BEGIN { tree(0, n - 1, 1); print ";" }'
}

# run BUILD TREE OUT: seconds and peak MiB of one picture.
run() {
  /usr/bin/time -v "$1/bin/kelvo-tree" svg -o "$3" "$2" 2>"$work/time" >/dev/null
  local status=$?
  local seconds mib
  seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i]; print s }' "$work/time")
  mib=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$work/time")
  echo "$status $seconds $mib"
}

printf '%8s %9s %7s %9s %9s %11s %13s %s\n' leaves shape build seconds MiB bytes md5 check
for n in $leaves; do
  for shape in balanced ladder; do
    "$shape" "$n" >"$work/tree.nwk"
    sums=""
    for which in after before; do
      dir=$build_dir
      if [ "$which" = before ]; then
        [ -n "$before" ] || continue
        dir=$before
      fi
      read -r status seconds mib < <(run "$dir" "$work/tree.nwk" "$work/$which.svg")
      bytes=$(stat -c %s "$work/$which.svg" 2>/dev/null || echo 0)
      sum=$(md5sum <"$work/$which.svg" 2>/dev/null | cut -c1-12)
      check=ok
      [ "$status" = 0 ] || check="status $status"
      [ -z "$sums" ] || [ "$sums" = "$sum" ] || check="md5 differs"
      sums=$sum
      printf '%8s %9s %7s %9s %9s %11s %13s %s\n' "$n" "$shape" "$which" "$seconds" "$mib" "$bytes" "$sum" "$check"
      rm -f "$work/$which.svg"
    done
  done
done
