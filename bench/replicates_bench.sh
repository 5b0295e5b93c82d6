#!/usr/bin/env bash
# Times kelvo-replicates against kelvo's own run of the same job.
#
#   bench/replicates_bench.sh BUILD_DIR [--quick] [--samples "50 100"] [--enzymes "20"]
#                                       [--replicates "100"] [--cpus N]
#
# For every number of samples n, enzymes K and replicates R it makes a data
# file with kelvo-gendata (seed 1) and runs, under kelvo-measure,
#     kelvo -f<file> -o -tu -tn -r<R> -s4321          (answering "y")
#     kelvo-replicates -r <R> -s 4321 <file>
# once pinned to one processor (taskset -c 0) and once on all (or on 0 .. N-1
# with --cpus N). The target: kelvo-replicates takes at most 1.5 times kelvo's
# time, on one processor and on all.
#
# Columns: kelvo1 and repl1 (seconds on one processor), kelvo and repl (on
# all), ratio1 and ratio (repl / kelvo), check: ok when both runs ended with
# status 0, the ratios are at most 1.5 and kelvo-replicates wrote R trees to
# each file. Exit status 1 when a check failed. The default set is n = 50 100,
# K = 20, R = 100; --quick runs n = 50 alone.
set -uo pipefail

usage() {
  sed -n '4,5p' "$0" | sed 's/^# *//' >&2
  exit 2
}
[ $# -ge 1 ] || usage
build_dir=$(cd "$1" 2>/dev/null && pwd) || { echo "replicates_bench: no folder $1" >&2; exit 2; }
shift
samples="50 100"
enzymes="20"
replicates="100"
cpus=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) samples="50" ;;
    --samples) samples=${2:?}; shift ;;
    --enzymes) enzymes=${2:?}; shift ;;
    --replicates) replicates=${2:?}; shift ;;
    --cpus) cpus=${2:?}; shift ;;
    *) usage ;;
  esac
  shift
done

bin="$build_dir/bin"
for program in kelvo kelvo-replicates kelvo-gendata kelvo-measure; do
  [ -x "$bin/$program" ] || { echo "replicates_bench: $bin/$program is not built" >&2; exit 2; }
done
pin=1
command -v taskset >/dev/null && taskset -c 0 true 2>/dev/null || {
  echo "replicates_bench: taskset is not usable here; the one-processor runs are left out" >&2
  pin=0
}

work="$build_dir/replicates-bench-work"
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 2
printf 'y\n' > answers
seed=4321

# Seconds with three decimals from microseconds.
seconds() { printf '%d.%03d' $(( $1 / 1000000 )) $(( $1 % 1000000 / 1000 )); }
# The ratio b / a with two decimals.
ratio() { [ "$1" -gt 0 ] && printf '%d.%02d' $(( $2 / $1 )) $(( $2 * 100 / $1 % 100 )) || printf -; }

# Runs one program under the measurer in a fresh folder; sets wall_us and status.
measure() {   # measure FOLDER ONE_PROCESSOR PROGRAM ARGUMENTS...
  local folder=$1 one=$2
  shift 2
  rm -rf "$folder"
  mkdir -p "$folder"
  local prefix=()
  [ "$one" = 1 ] && prefix=(taskset -c 0)
  [ "$one" = 0 ] && [ -n "$cpus" ] && prefix=(taskset -c "0-$((cpus - 1))")
  local line
  line=$(cd "$folder" && "${prefix[@]}" "$bin/kelvo-measure" -i ../answers -o stdout -e stderr "$@")
  read -r _ status _ _ _ _ _ _ _ _ _ wall_us _ <<< "$line"
}

printf '%5s %5s %6s %8s %8s %7s %8s %8s %7s  %s\n' n K R kelvo1 repl1 ratio1 kelvo repl ratio check
failures=0
for n in $samples; do
  for k in $enzymes; do
    data="$work/$(printf 'n%03dk%03d.dat' "$n" "$k")"
    "$bin/kelvo-gendata" -n "$n" -k "$k" -o "$data" || { failures=$((failures + 1)); continue; }
    for r in $replicates; do
      check=ok
      cols=()
      for one in 1 0; do
        if [ "$one" = 1 ] && [ "$pin" = 0 ]; then cols+=(- - -); continue; fi
        measure kelvo "$one" "$bin/kelvo" "-f$data" -o -tu -tn "-r$r" "-s$seed"
        kelvo_us=$wall_us
        [ "$status" = 0 ] || check="FAIL(kelvo status $status)"
        measure repl "$one" "$bin/kelvo-replicates" -r "$r" -s "$seed" "$data"
        repl_us=$wall_us
        [ "$status" = 0 ] || check="FAIL(kelvo-replicates status $status)"
        for f in upgma nj; do
          [ "$(wc -l < "repl/$f.boot.nwk" 2>/dev/null)" = "$r" ] || check="FAIL($f.boot.nwk)"
        done
        # At most 1.5 times kelvo's time.
        [ $(( repl_us * 2 )) -le $(( kelvo_us * 3 )) ] || [ "$check" != ok ] || check="SLOW"
        cols+=("$(seconds "$kelvo_us")" "$(seconds "$repl_us")" "$(ratio "$kelvo_us" "$repl_us")")
      done
      [ "$check" = ok ] || failures=$((failures + 1))
      printf '%5s %5s %6s %8s %8s %7s %8s %8s %7s  %s\n' "$n" "$k" "$r" "${cols[@]}" "$check"
    done
  done
done
[ "$failures" = 0 ] || { echo "replicates_bench: $failures check(s) failed" >&2; exit 1; }
