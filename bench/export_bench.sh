#!/usr/bin/env bash
# Times kelvo-export on simulated restriction-site data: the read, the estimate
# (with the standard errors for the long table, the UPGMA tree for the heat
# map) and the writing of each format.
#
#   bench/export_bench.sh BUILD_DIR [--samples "256"] [--enzymes "100"] [--keep]
#
# For every number of samples n and enzymes K it makes a data file with
# kelvo-gendata (seed 1) and runs, under kelvo-measure, once each
#     kelvo-export phylip --numbers   the distances alone
#     kelvo-export long               distances and standard errors
#     kelvo-export svg                distances and the UPGMA leaf order
# The target: n = 256, K = 100 in well under a second per run.
# Columns: n, K, the command, the wall time in seconds, the peak resident
# memory in MiB, and ok when the run ended with status 0.
set -uo pipefail

usage() {
  echo 'usage: bench/export_bench.sh BUILD_DIR [--samples "256"] [--enzymes "100"] [--keep]' >&2
  exit 2
}

[ $# -ge 1 ] || usage
build_dir=$1
shift
samples="256"
enzymes="100"
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --samples) [ $# -ge 2 ] || usage; samples=$2; shift 2 ;;
    --enzymes) [ $# -ge 2 ] || usage; enzymes=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) usage ;;
  esac
done

bin="$build_dir/bin"
for program in kelvo-export kelvo-gendata kelvo-measure; do
  [ -x "$bin/$program" ] || { echo "export_bench: $bin/$program is not built" >&2; exit 2; }
done
work=$(mktemp -d)
[ $keep = 1 ] || trap 'rm -rf "$work"' EXIT

failed=0
printf '%5s %5s  %-22s %8s %8s  %s\n' n K command wall maxrss check
for n in $samples; do
  for k in $enzymes; do
    data="$work/n${n}k${k}.dat"
    "$bin/kelvo-gendata" -n "$n" -k "$k" -s 1 >"$data" || { echo "kelvo-gendata failed" >&2; exit 1; }
    for command in "phylip --numbers" "long" "svg"; do
      # shellcheck disable=SC2086
      line=$("$bin/kelvo-measure" -o "$work/out" -e "$work/err" "$bin/kelvo-export" $command "$data")
      status=$(echo "$line" | awk '{print $2}')
      wall=$(echo "$line" | awk '{print $4}')
      rss=$(echo "$line" | awk '{printf "%.1f", $10 / 1024}')
      check=ok
      [ "$status" = 0 ] || { check="status $status"; failed=1; }
      printf '%5s %5s  %-22s %8s %8s  %s\n' "$n" "$k" "$command" "$wall" "$rss" "$check"
    done
  done
done
[ $keep = 1 ] && echo "files kept in $work"
exit $failed
