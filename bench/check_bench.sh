#!/usr/bin/env bash
# Times kelvo-check on a file of 256 samples and 1000 enzymes of simulated
# restriction-site data (about 127 MB), the largest number of samples kelvo
# takes.
#
#   bench/check_bench.sh BUILD_DIR [--runs N]
#
# The file is made from kelvo-gendata's 100 enzymes (seed 1), each written
# ten times. kelvo-check reads it as kelvo does, with the pre-scan and then
# the loader, and checks every count; the file has nothing to report, so the
# check must end with status 0 and print nothing. Each run prints its wall
# time, processor time and peak resident memory (measured by kelvo-measure);
# the aim is well under a second per run. On a shared 15-processor machine a
# run takes 0.45 to 0.6 s of wall time (it took 0.9 to 1.6 s before the
# readers walked their own read block and the count tables eight bytes at a
# time), of which kelvo's own two reading passes are about 0.35 s and
# copying the file from the page cache twice about 0.1 s. For comparison the
# last lines give kelvo's own pre-scan of the same file (kelvo -f<file>,
# answering "n" twice) and kelvo's pre-scan and loader alone, with no
# listener (kelvo-readtime, three runs). Exit status 1 when a check failed.
set -uo pipefail

usage() { echo "usage: bench/check_bench.sh BUILD_DIR [--runs N]" >&2; exit 2; }
[ $# -ge 1 ] || usage
build_dir=$(cd "$1" 2>/dev/null && pwd) || { echo "check_bench: no folder $1" >&2; exit 2; }
shift
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=${2:?}; shift ;;
    *) usage ;;
  esac
  shift
done

check="$build_dir/bin/kelvo-check"
gendata="$build_dir/bin/kelvo-gendata"
measure="$build_dir/bin/kelvo-measure"
kelvo="$build_dir/bin/kelvo"
readtime="$build_dir/bin/kelvo-readtime"
for program in "$check" "$gendata" "$measure" "$kelvo" "$readtime"; do
  [ -x "$program" ] || { echo "check_bench: $program is not built" >&2; exit 2; }
done

work="$build_dir/check-bench-work"
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 2
"$gendata" -n 256 -k 100 -s 1 -o part.dat || exit 1
# The head (type and samples entries) once, the enzymes ten times.
awk '/^@R/ { body = 1 } !body { print > "head.txt" } body { print > "body.txt" }' part.dat
{ cat head.txt; for _ in 1 2 3 4 5 6 7 8 9 10; do cat body.txt; done; } > big.dat
rm -f part.dat head.txt body.txt
enzymes=$(grep -c '^@R' big.dat)
printf 'file: 256 samples, %s enzymes, %s bytes\n' "$enzymes" "$(wc -c < big.dat)"

failures=0
for run in $(seq 1 "$runs"); do
  line=$("$measure" -o out.txt -e err.txt "$check" big.dat)
  read -r _ status _ wall _ user _ sys _ rss _ <<< "$line"
  verdict=ok
  [ "$status" = 0 ] && [ ! -s out.txt ] && [ ! -s err.txt ] || { verdict=FAILED; failures=$((failures + 1)); }
  printf 'kelvo-check run %s: wall %s s, user %s s, sys %s s, maxrss %s KiB, %s\n' \
    "$run" "$wall" "$user" "$sys" "$rss" "$verdict"
done
printf 'n\nn\n' > answers
line=$("$measure" -i answers -o kelvo.out -e kelvo.err "$kelvo" -fbig.dat)
read -r _ _ _ wall _ <<< "$line"
printf "kelvo's pre-scan alone: wall %s s\n" "$wall"
"$readtime" big.dat 3 2>&1 >/dev/null | sed "s/^/kelvo's readers without a listener: /" || failures=$((failures + 1))
cd .. && rm -rf "$work"
[ "$failures" = 0 ]
