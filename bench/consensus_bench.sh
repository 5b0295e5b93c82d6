#!/usr/bin/env bash
# Times kelvo-tree consensus on trees of every shape.
#
#   bench/consensus_bench.sh BUILD_DIR [--leaves "10001 20001"] [--trees 3]
#
# For each number of leaves it writes TREES ladder trees (each group one
# leaf larger than the one it holds, as deep as the tree has leaves; the
# first two leaves swapped in every second tree), TREES balanced ones, and
# TREES balanced ones whose names are rotated by a third of the leaves from
# tree to tree, so that they share almost no groups (the extended rule then
# tries every group against the tree kept so far), and times the extended
# consensus of each set, unrooted and --rooted. The target: the ladders of
# 20001 leaves in under a second, the time growing about as the total size
# of the trees for any shape. Columns: leaves, shape, rooting,
# seconds, check (ok when the run ended with status 0 and wrote one line).
set -uo pipefail

usage() {
  sed -n '4p' "$0" | sed 's/^# *//' >&2
  exit 2
}
[ $# -ge 1 ] || usage
build_dir=$(cd "$1" 2>/dev/null && pwd) || { echo "consensus_bench: no folder $1" >&2; exit 2; }
shift
leaves="10001 20001"
trees=3
while [ $# -gt 0 ]; do
  case "$1" in
    --leaves) leaves=$2; shift 2 ;;
    --trees) trees=$2; shift 2 ;;
    *) usage ;;
  esac
done
tool="$build_dir/bin/kelvo-tree"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ladder N SWAP: ((((t0,t1),t2),t3)...), t0 and t1 swapped when SWAP is 1.
ladder() {
  awk -v n="$1" -v swap="$2" 'BEGIN {
    first = swap ? "t1" : "t0"; second = swap ? "t0" : "t1"
    s = ""; for (k = 1; k < n; ++k) s = s "("
    s = s first ":1," second ":1)"
    for (k = 2; k < n; ++k) s = s ":1,t" k ":1)"
    print s ";"
  }'
}
# balanced N K: leaves t0 .. t(N-1) halved recursively, leaf K swapped with
# the leaf in the middle, so that the trees differ as replicates do.
balanced() {
  awk -v n="$1" -v k="$2" '
    function leaf(r) { return r == k ? int(n / 2) : r == int(n / 2) ? k : r }
    function tree(lo, hi,   mid) {
      if (lo == hi) return "t" leaf(lo) ":1"
      mid = int((lo + hi) / 2)
      return "(" tree(lo, mid) "," tree(mid + 1, hi) "):1"
    }
    BEGIN { print tree(0, n - 1) ";" }'
}

# rotated N SHIFT: a balanced tree of N leaves whose leaf at place p is
# named t((p + SHIFT) mod N).
rotated() {
  awk -v n="$1" -v shift="$2" '
    function tree(lo, hi,   mid) {
      if (lo == hi) return "t" ((lo + shift) % n) ":1"
      mid = int((lo + hi) / 2)
      return "(" tree(lo, mid) "," tree(mid + 1, hi) "):1"
    }
    BEGIN { print tree(0, n - 1) ";" }'
}

printf '%8s %9s %9s %8s %s\n' leaves shape rooting seconds check
for n in $leaves; do
  : >"$work/ladder.nwk"
  : >"$work/balanced.nwk"
  : >"$work/rotated.nwk"
  for ((k = 0; k < trees; ++k)); do
    ladder "$n" $((k % 2)) >>"$work/ladder.nwk"
    balanced "$n" "$k" >>"$work/balanced.nwk"
    rotated "$n" $((k * (n / 3 + 1))) >>"$work/rotated.nwk"
  done
  for shape in ladder balanced rotated; do
    for rooting in unrooted rooted; do
      flag=()
      [ "$rooting" = rooted ] && flag=(--rooted)
      start=$(date +%s.%N)
      "$tool" consensus "${flag[@]}" "$work/$shape.nwk" >"$work/out" 2>"$work/err"
      status=$?
      end=$(date +%s.%N)
      check=ok
      [ $status -eq 0 ] && [ "$(wc -l <"$work/out")" -eq 1 ] || check="FAILED (status $status)"
      printf '%8s %9s %9s %8.2f %s\n' "$n" "$shape" "$rooting" "$(echo "$end - $start" | bc)" "$check"
    done
  done
done
