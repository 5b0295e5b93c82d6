#!/usr/bin/env bash
# Times whole kelvo runs with bootstrap on simulated restriction-site data.
#
#   bench/run_bench.sh BUILD_DIR [--quick] [--samples "50 100"] [--enzymes "20 50"]
#                                [--replicates "100"] [--no-pin] [--cpus N] [--keep]
#
# For every number of samples n, number of enzymes K and number of replicates R
# it makes a data file with kelvo-gendata (seed 1, the generator's defaults)
# and runs
#     kelvo -f<file> -o -tu -tn -r<R> -s4321      (answering "y" to the confirmation)
# once pinned to one processor (taskset -c 0) and once unpinned, each under
# kelvo-measure. With --cpus N the second run is pinned to the processors
# 0 .. N-1 instead (kelvo runs one worker per processor it may use), e.g.
# --cpus 2 for the speed-up on two processors on a larger machine. Every
# (n, K) also gets one run without replicates (-r0), whose
# time is taken off to give the cost of one replicate (its UPGMA and NJ cycles).
#
# Columns:
#   wall1      seconds of the run pinned to processor 0 ("-" without taskset)
#   wall       seconds of the unpinned run (or the run on N processors)
#   ms/rep     (wall - wall of the -r0 run) / R, in milliseconds
#   speedup    wall1 / wall: what the run gains from more than one processor
#   maxrss     peak resident memory of the unpinned run, MiB
#   check      ok when kelvo ended with status 0 and both tree files record R replications
#
# The full set is n = 50 100 256, K = 20 50 100, R = 100 1000; at n = 256 and
# K = 100 one run takes minutes. --quick runs n = 50 100, K = 20, R = 100.
# Results also go to BUILD_DIR/bench-work/results.tsv. Exit status 1 when a
# run failed its check. Needs bash and coreutils; taskset (util-linux) when
# present.
set -uo pipefail

usage() {
  cat >&2 <<'TEXT'
usage: bench/run_bench.sh BUILD_DIR [--quick] [--samples "50 100"] [--enzymes "20 50"]
                          [--replicates "100"] [--no-pin] [--cpus N] [--keep]
TEXT
  exit 2
}

[ $# -ge 1 ] || usage
build_dir=$(cd "$1" 2>/dev/null && pwd) || { echo "run_bench: no folder $1" >&2; exit 2; }
shift

samples="50 100 256"
enzymes="20 50 100"
replicates="100 1000"
pin=1
keep=0
cpus=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) samples="50 100"; enzymes="20"; replicates="100" ;;
    --samples) samples=${2:?}; shift ;;
    --enzymes) enzymes=${2:?}; shift ;;
    --replicates) replicates=${2:?}; shift ;;
    --no-pin) pin=0 ;;
    --cpus) cpus=${2:?}; shift ;;
    --keep) keep=1 ;;
    *) usage ;;
  esac
  shift
done

kelvo="$build_dir/bin/kelvo"
gendata="$build_dir/bin/kelvo-gendata"
measure="$build_dir/bin/kelvo-measure"
for program in "$kelvo" "$gendata" "$measure"; do
  [ -x "$program" ] || { echo "run_bench: $program is not built" >&2; exit 2; }
done
if [ "$pin" = 1 ] && ! { command -v taskset >/dev/null && taskset -c 0 true 2>/dev/null; }; then
  echo "run_bench: taskset is not usable here; the pinned runs are left out" >&2
  pin=0
fi

work="$build_dir/bench-work"
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 2
printf 'y\n' > answers
seed=4321

# "12.345678" style fixed-point text of an integer count of micro-units.
fixed() {   # fixed VALUE_MICRO DECIMALS
  local v=$1 d=$2 sign=""
  [ "$v" -lt 0 ] && { sign="-"; v=$(( -v )); }
  local scale=1000000 i
  local whole=$(( v / scale )) frac=$(( v % scale ))
  frac=$(printf '%06d' "$frac")
  if [ "$d" -eq 0 ]; then printf '%s%d' "$sign" "$whole"; else printf '%s%d.%s' "$sign" "$whole" "${frac:0:d}"; fi
}

# Runs kelvo once under the measurer in a folder of its own; sets the globals
# run_status, run_wall_us and run_rss_kib.
run_kelvo() {   # run_kelvo FOLDER DATAFILE REPLICATES PINNED
  local folder=$1 data=$2 r=$3 pinned=$4
  mkdir -p "$folder"
  cp "$data" "$folder/"
  local prefix=()
  [ "$pinned" = 1 ] && prefix=(taskset -c 0)
  [ "$pinned" = 0 ] && [ -n "$cpus" ] && prefix=(taskset -c "0-$((cpus - 1))")
  local line
  line=$(cd "$folder" && "${prefix[@]}" "$measure" -i ../answers -o stdout -e stderr \
           "$kelvo" "-f$(basename "$data")" -o -tu -tn "-r$r" "-s$seed")
  local rest
  run_status=255; run_wall_us=0; run_rss_kib=0
  read -r _ run_status _ _ _ _ _ _ _ run_rss_kib _ run_wall_us rest <<< "$line"
}

# The run did what was asked: status 0 and both tree files for n OTUs with R
# replications.
check_run() {   # check_run FOLDER SAMPLES REPLICATES
  local folder=$1 n=$2 r=$3 tree first
  [ "$run_status" = 0 ] || return 1
  for tree in upgma.tre nj.tre; do
    [ -s "$folder/$tree" ] || return 1
    IFS= read -r first < "$folder/$tree"
    [ "$first" = "$n otus  $r replications" ] || return 1
  done
  [ -s "$folder/kelvo.dst" ]
}

header=$(printf '%5s %5s %6s %10s %10s %10s %8s %8s  %s' n K R wall1 wall ms/rep speedup maxrss check)
echo "$header"
printf 'n\tK\tR\twall1_s\twall_s\tms_per_rep\tspeedup\tmaxrss_mib\tcheck\n' > results.tsv
failures=0

for n in $samples; do
  for k in $enzymes; do
    data=$(printf 'n%03dk%03d.dat' "$n" "$k")   # kelvo takes names of up to 12 characters
    if ! "$gendata" -n "$n" -k "$k" -o "$data" 2> gendata.err; then
      printf '%5s %5s %6s  generator failed: %s\n' "$n" "$k" - "$(head -c 200 gendata.err)"
      failures=$((failures + 1))
      continue
    fi
    run_kelvo "base-$n-$k" "$data" 0 0
    base_us=$run_wall_us
    base_ok=$run_status
    for r in $replicates; do
      wall1="-"; speedup="-"
      if [ "$pin" = 1 ]; then
        run_kelvo "pin-$n-$k-$r" "$data" "$r" 1
        pinned_us=$run_wall_us
        pinned_ok=0; check_run "pin-$n-$k-$r" "$n" "$r" || pinned_ok=1
      fi
      run_kelvo "run-$n-$k-$r" "$data" "$r" 0
      check="ok"
      if ! check_run "run-$n-$k-$r" "$n" "$r"; then
        check="FAIL(tree files)"
        [ "$run_status" = 0 ] || check="FAIL(status $run_status)"
      fi
      [ "$pin" = 1 ] && [ "$pinned_ok" != 0 ] && check="FAIL(pinned run)"
      [ "$base_ok" != 0 ] && check="FAIL(-r0 run)"
      [ "$check" = ok ] || failures=$((failures + 1))

      wall=$(fixed "$run_wall_us" 3)
      per_rep=$(fixed $(( (run_wall_us - base_us) * 1000 / r )) 3)
      if [ "$pin" = 1 ]; then
        wall1=$(fixed "$pinned_us" 3)
        [ "$run_wall_us" -gt 0 ] && speedup=$(fixed $(( pinned_us * 1000000 / run_wall_us )) 2)
      fi
      rss=$(fixed $(( run_rss_kib * 1000000 / 1024 )) 1)
      printf '%5s %5s %6s %10s %10s %10s %8s %8s  %s\n' \
        "$n" "$k" "$r" "$wall1" "$wall" "$per_rep" "$speedup" "$rss" "$check"
      printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' \
        "$n" "$k" "$r" "$wall1" "$wall" "$per_rep" "$speedup" "$rss" "$check" >> results.tsv
      [ "$keep" = 1 ] || rm -rf "pin-$n-$k-$r" "run-$n-$k-$r"
    done
  done
done

echo "results: $work/results.tsv"
[ "$failures" = 0 ] || { echo "run_bench: $failures run(s) failed their check" >&2; exit 1; }
exit 0
