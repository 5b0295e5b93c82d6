#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each over its seed corpus.
#
#   tests/fuzz/run.sh BUILD_DIR [SECONDS]
#
# Without SECONDS (make test) each target runs a fixed number of inputs,
# FUZZ_RUNS (default 100000), as many targets at once as there are
# processors. On two processors the fuzzing takes about a minute and a
# quarter. With SECONDS every target runs that long, all at once: a long run,
#     FUZZ_SECONDS=1800 make fuzz      (or tests/fuzz/run.sh build-fuzz 1800)
# on a machine with a processor per target reaches 10^6 inputs in every
# target (the table reader, the slowest, reads about 800 inputs a second; the
# whole run, kelvo's run called in the fuzzer's own process, about 2500).
#
# Every target reads its input from memory, as kelvo's readers read a held
# input or a stream, and replays its corpus first (tests/fuzz/corpus/<target>/):
# a file that once made a target fail and was added there is a regression
# case from then on. Findings are written to BUILD_DIR/artifacts/<target>/;
# copy one into the corpus folder of its target once it is fixed. Exit status
# 1 on any finding or a target that ran fewer inputs than asked, 2 when clang
# or libFuzzer is missing.
set -uo pipefail

[ $# -ge 1 ] || { sed -n '4p' "$0" | sed 's/^# *//' >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
build=$1
seconds=${2:-}
runs=${FUZZ_RUNS:-100000}
mkdir -p "$build"
build=$(cd "$build" && pwd)

cxx=${FUZZ_CXX:-clang++}
if ! command -v "$cxx" >/dev/null; then
  echo "fuzz: $cxx not found (Debian packages clang and libclang-rt-14-dev)" >&2
  exit 2
fi

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; exit 2; }
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >"$build/build.log" 2>&1 ||
  { tail -n 40 "$build/build.log" >&2; exit 2; }

# Limits per target: the largest input, and the seconds one input may take.
declare -A max_len=([prescan]=4096 [loader]=4096 [run]=2048 [newick]=4096 [table]=4096 [phylip]=4096 [nexus]=4096 [treefile]=4096 [fasta]=4096 [check]=4096)
declare -A timeout=([prescan]=10 [loader]=10 [run]=30 [newick]=10 [table]=10 [phylip]=10 [nexus]=10 [treefile]=10 [fasta]=10 [check]=10)
# The readers' messages would flood the logs; the whole-run target keeps the
# standard error of each run in its scratch folder.
declare -A close_fd=([prescan]=3 [loader]=3 [run]=3 [newick]=3 [table]=3 [phylip]=3 [nexus]=3 [treefile]=3 [fasta]=3 [check]=3)

# The whole-run target's scratch folder, in memory where the machine has a
# place for it: every run writes and removes its files there.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  TMPDIR=$(mktemp -d /dev/shm/kelvo-fuzz-run.XXXXXX)
else
  TMPDIR="$build/tmp"
  rm -rf "$TMPDIR"
  mkdir -p "$TMPDIR"
fi
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

targets=(prescan loader run newick table phylip nexus treefile fasta check)
jobs=${#targets[@]}
[ -n "$seconds" ] || jobs=$(nproc 2>/dev/null || echo 2)

# One target: its own working copy of the corpus, a fixed number of inputs or
# a time.
fuzz_target() {
  local t=$1 work="$build/corpus-work/$1" artifacts="$build/artifacts/$1" limit
  mkdir -p "$work" "$artifacts"
  if [ -n "$seconds" ]; then
    limit=-max_total_time="$seconds"
  else
    limit=-runs="$runs"
  fi
  "$build/bin/fuzz_$t" "$limit" -max_len="${max_len[$t]}" \
    -timeout="${timeout[$t]}" -close_fd_mask="${close_fd[$t]}" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$work" "$here/corpus/$t" >"$build/$t.log" 2>&1
}

start=$SECONDS
declare -A pid_of=()
declare -A status_of=()
next=0
while [ $next -lt ${#targets[@]} ] || [ ${#pid_of[@]} -gt 0 ]; do
  while [ $next -lt ${#targets[@]} ] && [ ${#pid_of[@]} -lt "$jobs" ]; do
    fuzz_target "${targets[$next]}" &
    pid_of[${targets[$next]}]=$!
    next=$((next + 1))
  done
  wait -n 2>/dev/null
  for t in "${!pid_of[@]}"; do
    if ! kill -0 "${pid_of[$t]}" 2>/dev/null; then
      wait "${pid_of[$t]}"
      status_of[$t]=$?
      unset "pid_of[$t]"
    fi
  done
done

failed=()
for t in "${targets[@]}"; do
  executed=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$t.log" | grep -o '[0-9]*$')
  wanted=$runs
  if [ "${status_of[$t]}" -ne 0 ]; then
    failed+=("$t")
    echo "fuzz: $t: FINDING (log $build/$t.log, input in $build/artifacts/$t/)"
    grep -v '^#[0-9]' "$build/$t.log" | tail -n 60
    if [ "$t" = run ]; then
      echo "--- standard error of the last run:"
      cat "$TMPDIR"/kelvo-fuzz-*/stderr 2>/dev/null | tail -n 40
    fi
  elif [ -z "$seconds" ] && [ "${executed:-0}" -lt "$wanted" ]; then
    failed+=("$t")
    echo "fuzz: $t: only ${executed:-0} of $wanted inputs (log $build/$t.log)"
  else
    echo "fuzz: $t: ${executed:-?} inputs${seconds:+ in $seconds s}, no finding"
  fi
done
rm -rf "$TMPDIR"
echo "fuzz: $((SECONDS - start)) s"

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in: ${failed[*]}"
  exit 1
fi
echo "fuzz: no finding in any of the ${#targets[@]} targets"
