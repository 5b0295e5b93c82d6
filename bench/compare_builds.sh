#!/usr/bin/env bash
# Times two builds of kelvo side by side on the same data, in one run, and
# checks that they write the same bytes.
#
#   bench/compare_builds.sh BASE_BUILD NEW_BUILD [--rounds N] [--samples N] [--enzymes K]
#                           [--replicates R] [--cpus N] [--first-cpu C] [--micro REGEX]
#                           [--keep]
#
# Makes one data file with NEW_BUILD's kelvo-gendata (n = 256, K = 20 by
# default, seed 1, the generator's defaults) and runs
#     kelvo -f<file> -o -tu -tn -r<R> -s4321      (R = 1000 by default)
# of both builds in interleaved rounds (5 by default): in each round both
# builds pinned to one processor (taskset -c C), then both pinned to the N
# processors C .. C+N-1 (N = 4 by default; kelvo runs one worker per processor
# it may use), the build that goes first alternating from round to round so
# that neither gains from the other's warm caches or from a quieter moment of
# a shared machine. Every run is timed by NEW_BUILD's kelvo-measure.
#
# Every run must end with status 0, and its kelvo.dst (the clock text of its
# header aside), upgma.tre and nj.tre must be byte-identical to those of the
# first run of NEW_BUILD: across builds and across numbers of processors.
#
# Prints, per build and number of processors, the fastest and the median wall
# time in seconds, and the processor time (user + system) of the runs on one
# processor, which a busy machine inflates less than the wall time; the ratio
# base/new of each (how many times faster the new build is); and each build's
# parallel efficiency from 1 to N processors, median wall1 / (N x median
# wallN). With --micro REGEX, the kelvo-micro benchmarks that match REGEX
# (e.g. 'njt/256|upgma/256|restst_replicate/256/20') of both builds follow,
# in as many interleaved rounds on processor C, with the fastest and median
# processor time of each and the ratio of the medians. Results also go to
# NEW_BUILD/compare-work/results.tsv. Exit status 1 when a run failed or the
# outputs differ, 2 on a usage error. Needs bash, coreutils, awk and taskset
# (util-linux).
set -uo pipefail

usage() {
  cat >&2 <<'TEXT'
usage: bench/compare_builds.sh BASE_BUILD NEW_BUILD [--rounds N] [--samples N] [--enzymes K]
                               [--replicates R] [--cpus N] [--first-cpu C] [--micro REGEX]
                               [--keep]
TEXT
  exit 2
}

[ $# -ge 2 ] || usage
base_dir=$(cd "$1" 2>/dev/null && pwd) || { echo "compare_builds: no folder $1" >&2; exit 2; }
new_dir=$(cd "$2" 2>/dev/null && pwd) || { echo "compare_builds: no folder $2" >&2; exit 2; }
shift 2

rounds=5
samples=256
enzymes=20
replicates=1000
cpus=4
first_cpu=0
micro=""
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=${2:?}; shift ;;
    --samples) samples=${2:?}; shift ;;
    --enzymes) enzymes=${2:?}; shift ;;
    --replicates) replicates=${2:?}; shift ;;
    --cpus) cpus=${2:?}; shift ;;
    --first-cpu) first_cpu=${2:?}; shift ;;
    --micro) micro=${2:?}; shift ;;
    --keep) keep=1 ;;
    *) usage ;;
  esac
  shift
done
for value in "$rounds" "$samples" "$enzymes" "$replicates" "$cpus" "$first_cpu"; do
  case "$value" in ''|*[!0-9]*) usage ;; esac
done
if [ "$rounds" -lt 1 ] || [ "$cpus" -lt 2 ]; then usage; fi

gendata="$new_dir/bin/kelvo-gendata"
measure="$new_dir/bin/kelvo-measure"
programs=("$base_dir/bin/kelvo" "$new_dir/bin/kelvo" "$gendata" "$measure")
[ -n "$micro" ] && programs+=("$base_dir/bin/kelvo-micro" "$new_dir/bin/kelvo-micro")
for program in "${programs[@]}"; do
  [ -x "$program" ] || { echo "compare_builds: $program is not built" >&2; exit 2; }
done
if ! { command -v taskset >/dev/null &&
       taskset -c "$first_cpu-$((first_cpu + cpus - 1))" true 2>/dev/null; }; then
  echo "compare_builds: taskset cannot pin to processors $first_cpu-$((first_cpu + cpus - 1))" >&2
  exit 2
fi

work="$new_dir/compare-work"
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 2
printf 'y\n' > answers
data=$(printf 'n%03dk%03d.dat' "$samples" "$enzymes")   # kelvo takes names of up to 12 characters
if ! "$gendata" -n "$samples" -k "$enzymes" -o "$data" 2> gendata.err; then
  echo "compare_builds: the generator failed: $(head -c 200 gendata.err)" >&2
  exit 1
fi

# "12.345" style fixed-point text of an integer count of micro-units.
fixed() {   # fixed VALUE_MICRO DECIMALS
  local v=$1 d=$2
  local whole=$(( v / 1000000 )) frac
  frac=$(printf '%06d' $(( v % 1000000 )))
  if [ "$d" -eq 0 ]; then printf '%d' "$whole"; else printf '%d.%s' "$whole" "${frac:0:d}"; fi
}

# The outputs whose bytes must agree; the header of kelvo.dst carries the clock.
fingerprint() {   # fingerprint FOLDER
  local folder=$1
  sed -E '1s/^( Input file: .*) at .*$/\1 at <CLOCK>/' "$folder/kelvo.dst" > "$folder/kelvo.dst.norm"
  cat "$folder/kelvo.dst.norm" "$folder/upgma.tre" "$folder/nj.tre" | cksum
}

reference=""
reference_run=""
failures=0
declare -A walls   # walls[build,cpus] = wall times in microseconds, one a line
declare -A cpu_times   # the same for user + system time

# Microseconds of a "12.345678" count of seconds.
micros() {   # micros SECONDS
  local whole=${1%.*} frac=${1#*.}
  echo $(( 10#$whole * 1000000 + 10#$frac ))
}

# Runs one build once in a folder of its own and records its time.
run_one() {   # run_one BUILD_NAME BUILD_DIR CPUS ROUND
  local name=$1 dir=$2 n_cpus=$3 round=$4
  local folder="run-$name-$n_cpus-$round" cpu_list="$first_cpu"
  [ "$n_cpus" -gt 1 ] && cpu_list="$first_cpu-$((first_cpu + n_cpus - 1))"
  mkdir -p "$folder"
  cp "$data" "$folder/"
  local line status user sys wall_us rest
  line=$(cd "$folder" && taskset -c "$cpu_list" "$measure" -i ../answers -o stdout -e stderr \
           "$dir/bin/kelvo" "-f$data" -o -tu -tn "-r$replicates" -s4321)
  status=255; user=0.0; sys=0.0; wall_us=0
  read -r _ status _ _ _ user _ sys _ _ _ wall_us rest <<< "$line"
  local cpu_us=$(( $(micros "$user") + $(micros "$sys") ))
  local outcome="ok"
  if [ "$status" != 0 ] || [ ! -s "$folder/kelvo.dst" ] || [ ! -s "$folder/upgma.tre" ] ||
     [ ! -s "$folder/nj.tre" ]; then
    outcome="FAIL(status $status)"
  else
    local print
    print=$(fingerprint "$folder")
    if [ -z "$reference" ]; then
      reference=$print
      reference_run=$folder
    elif [ "$print" != "$reference" ]; then
      outcome="FAIL(outputs differ from $reference_run)"
    fi
  fi
  [ "$outcome" = ok ] || failures=$((failures + 1))
  walls[$name,$n_cpus]+="$wall_us"$'\n'
  cpu_times[$name,$n_cpus]+="$cpu_us"$'\n'
  printf '%6s %6s %6s %10s %10s  %s\n' "$round" "$name" "$n_cpus" "$(fixed "$wall_us" 3)" \
    "$(fixed "$cpu_us" 3)" "$outcome"
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$round" "$name" "$n_cpus" "$(fixed "$wall_us" 3)" \
    "$(fixed "$cpu_us" 3)" "$outcome" >> results.tsv
  # The reference run stays for the comparisons of the later runs.
  [ "$keep" = 1 ] || [ "$folder" = "$reference_run" ] || rm -rf "$folder"
}

echo "n = $samples, K = $enzymes, $replicates replicates, $rounds rounds; processors $first_cpu and $first_cpu-$((first_cpu + cpus - 1))"
echo "base: $base_dir"
echo "new:  $new_dir"
printf '%6s %6s %6s %10s %10s  %s\n' round build cpus wall_s cpu_s check
printf 'round\tbuild\tcpus\twall_s\tcpu_s\tcheck\n' > results.tsv
for round in $(seq 1 "$rounds"); do
  if [ $((round % 2)) = 1 ]; then order="new base"; else order="base new"; fi
  for n_cpus in 1 "$cpus"; do
    for name in $order; do
      if [ "$name" = new ]; then run_one new "$new_dir" "$n_cpus" "$round"
      else run_one base "$base_dir" "$n_cpus" "$round"; fi
    done
  done
done

# Fastest and median of a build's wall times (or, with a third argument,
# processor times), in microseconds.
times_of() {   # times_of BUILD CPUS [cpu]
  if [ $# -gt 2 ]; then printf '%s' "${cpu_times[$1,$2]}"; else printf '%s' "${walls[$1,$2]}"; fi
}
minimum() { times_of "$@" | sort -n | head -n 1; }
median() {
  local sorted count
  sorted=$(times_of "$@" | sort -n)
  count=$(printf '%s\n' "$sorted" | wc -l)
  if [ $((count % 2)) = 1 ]; then
    printf '%s\n' "$sorted" | sed -n "$(( (count + 1) / 2 ))p"
  else
    local a b
    a=$(printf '%s\n' "$sorted" | sed -n "$(( count / 2 ))p")
    b=$(printf '%s\n' "$sorted" | sed -n "$(( count / 2 + 1 ))p")
    echo $(( (a + b) / 2 ))
  fi
}
# a / b as fixed-point text with two decimals.
ratio() { if [ "$2" -gt 0 ]; then fixed $(( $1 * 1000000 / $2 )) 2; else printf '-'; fi; }

echo
printf '%6s %6s %10s %10s %10s %10s\n' build cpus min_s median_s min_cpu_s med_cpu_s
for n_cpus in 1 "$cpus"; do
  for name in base new; do
    printf '%6s %6s %10s %10s %10s %10s\n' "$name" "$n_cpus" \
      "$(fixed "$(minimum "$name" "$n_cpus")" 3)" "$(fixed "$(median "$name" "$n_cpus")" 3)" \
      "$(fixed "$(minimum "$name" "$n_cpus" cpu)" 3)" "$(fixed "$(median "$name" "$n_cpus" cpu)" 3)"
  done
done
echo
for n_cpus in 1 "$cpus"; do
  printf 'base/new on %s processor(s): %s (min), %s (median)\n' "$n_cpus" \
    "$(ratio "$(minimum base "$n_cpus")" "$(minimum new "$n_cpus")")" \
    "$(ratio "$(median base "$n_cpus")" "$(median new "$n_cpus")")"
done
printf 'base/new in processor time on 1 processor: %s (min), %s (median)\n' \
  "$(ratio "$(minimum base 1 cpu)" "$(minimum new 1 cpu)")" \
  "$(ratio "$(median base 1 cpu)" "$(median new 1 cpu)")"
for name in base new; do
  wall1=$(median "$name" 1)
  walln=$(median "$name" "$cpus")
  printf 'parallel efficiency 1 -> %s of %s: %s %%\n' "$cpus" "$name" \
    "$(ratio $(( wall1 * 100 )) $(( walln * cpus )))"
done
if [ "$failures" = 0 ]; then
  echo "outputs: kelvo.dst, upgma.tre and nj.tre identical in every run"
else
  echo "compare_builds: $failures run(s) failed or differ" >&2
fi

# kelvo-micro of both builds, interleaved as the runs are: one line per
# benchmark and round, "build name cpu_time unit".
if [ -n "$micro" ]; then
  : > micro.txt
  for round in $(seq 1 "$rounds"); do
    if [ $((round % 2)) = 1 ]; then order="new base"; else order="base new"; fi
    for name in $order; do
      if [ "$name" = new ]; then dir=$new_dir; else dir=$base_dir; fi
      taskset -c "$first_cpu" "$dir/bin/kelvo-micro" --benchmark_filter="$micro" \
        --benchmark_format=csv 2> /dev/null |
        awk -F, -v build="$name" 'NR > 1 && $9 != "true" { gsub(/"/, "", $1); print build, $1, $4, $5 }' \
        >> micro.txt
    done
  done
  echo
  printf '%-34s %12s %12s %12s %12s %8s\n' benchmark base_min base_median new_min new_median ratio
  awk '
    { key = $2; unit[key] = $4; n[$1, key]++; v[$1, key, n[$1, key]] = $3; seen[key] = 1 }
    function median(b, k,   i, j, t, c, a) {
      c = n[b, k]
      for (i = 1; i <= c; i++) a[i] = v[b, k, i]
      for (i = 2; i <= c; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      lowest[b, k] = a[1]
      return c % 2 ? a[(c + 1) / 2] : (a[c / 2] + a[c / 2 + 1]) / 2
    }
    END {
      for (k in seen) {
        if (!n["base", k] || !n["new", k]) continue
        mb = median("base", k); mn = median("new", k)
        printf "%-34s %9.4g %-2s %9.4g %-2s %9.4g %-2s %9.4g %-2s %8.2f\n", k, lowest["base", k], unit[k], mb, unit[k],
               lowest["new", k], unit[k], mn, unit[k], (mn > 0 ? mb / mn : 0)
      }
    }' micro.txt | sort
fi

echo "results: $work/results.tsv"
[ "$keep" = 1 ] || rm -rf "$reference_run"
[ "$failures" = 0 ] || exit 1
exit 0
