#!/usr/bin/env bash
# Times kelvo-tree consensus on trees of every shape.
#
#   bench/consensus_bench.sh BUILD_DIR [--leaves "10001 20001"] [--trees 3] [--rules "extended majority strict"]
#
# For each number of leaves it writes TREES trees of each shape:
#   ladder    each group one leaf larger than the one it holds, as deep as the
#             tree has leaves; the first two leaves swapped in every second tree
#   balanced  leaves halved recursively, two leaves swapped from tree to tree
#   rotated   balanced, the names rotated by a third of the leaves from tree to
#             tree, so that the trees share almost no groups
#   shuffled  ladders whose leaf orders are shuffled anew in every tree, so that
#             nearly every group of one tree clashes with the others' groups
#   moved     ladders that differ in the depth at which one leaf joins, the
#             rest of the order the same (a leaf that wanders among replicates)
# and times the consensus of each set by each rule, unrooted and --rooted.
# The extended rule tries every group of the shuffled and rotated sets
# against the tree kept so far, and turns nearly all of them away. The
# target: the trees of 20001 leaves in under a second by every rule, the time
# growing about as the total size of the trees for any shape. Columns: leaves, shape, rooting, rule, seconds, the md5 of the
# output (to compare builds), check (ok when the run ended with status 0 and
# wrote one line).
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
rules="extended majority strict"
while [ $# -gt 0 ]; do
  case "$1" in
    --leaves) leaves=$2; shift 2 ;;
    --trees) trees=$2; shift 2 ;;
    --rules) rules=$2; shift 2 ;;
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

# shuffled N SEED: a ladder of t0 .. t(N-1) in an order drawn from SEED.
shuffled() {
  awk -v n="$1" -v seed="$2" 'BEGIN {
    srand(seed)
    for (k = 0; k < n; ++k) order[k] = k
    for (k = n - 1; k > 0; --k) { j = int(rand() * (k + 1)); t = order[k]; order[k] = order[j]; order[j] = t }
    s = ""; for (k = 1; k < n; ++k) s = s "("
    s = s "t" order[0] ":1,t" order[1] ":1)"
    for (k = 2; k < n; ++k) s = s ":1,t" order[k] ":1)"
    print s ";"
  }'
}

# moved N DEPTH: the ladder of t1 .. t(N-1), t0 joining it above its first
# DEPTH leaves (0 and 1: beside t1 at the bottom).
moved() {
  awk -v n="$1" -v depth="$2" 'BEGIN {
    s = ""; for (k = 1; k < n; ++k) s = s "("
    at = 1
    s = s (depth <= 1 ? "t0:1,t1:1)" : "t1:1,t2:1)")
    next_leaf = depth <= 1 ? 2 : 3
    for (k = 2; k < n; ++k) {
      if (depth > 1 && k == depth) { s = s ":1,t0:1)"; continue }
      s = s ":1,t" next_leaf ":1)"; ++next_leaf
    }
    print s ";"
  }'
}

printf '%8s %9s %9s %9s %8s %-32s %s\n' leaves shape rooting rule seconds md5 check
for n in $leaves; do
  for shape in ladder balanced rotated shuffled moved; do : >"$work/$shape.nwk"; done
  for ((k = 0; k < trees; ++k)); do
    ladder "$n" $((k % 2)) >>"$work/ladder.nwk"
    balanced "$n" "$k" >>"$work/balanced.nwk"
    rotated "$n" $((k * (n / 3 + 1))) >>"$work/rotated.nwk"
    shuffled "$n" $((k + 1)) >>"$work/shuffled.nwk"
    moved "$n" $((k * (n - 1) / trees)) >>"$work/moved.nwk"
  done
  for shape in ladder balanced rotated shuffled moved; do
    for rooting in unrooted rooted; do
      for rule in $rules; do
        flag=("--$rule")
        [ "$rooting" = rooted ] && flag+=(--rooted)
        start=$(date +%s.%N)
        "$tool" consensus "${flag[@]}" "$work/$shape.nwk" >"$work/out" 2>"$work/err"
        status=$?
        end=$(date +%s.%N)
        check=ok
        [ $status -eq 0 ] && [ "$(wc -l <"$work/out")" -eq 1 ] || check="FAILED (status $status)"
        sum=$(md5sum <"$work/out" | cut -c1-32)
        printf '%8s %9s %9s %9s %8.2f %s %s\n' "$n" "$shape" "$rooting" "$rule" "$(echo "$end - $start" | bc)" "$sum" "$check"
      done
    done
  done
done
