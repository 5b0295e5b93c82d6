#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#
#   tests/fuzz/run.sh BUILD_DIR [SECONDS]      (SECONDS per target, default 60)
#
# The targets run side by side, each over a working copy of its seed corpus
# (tests/fuzz/corpus/<target>/), which every run replays first: a file that
# once made a target fail and was added there is a regression case from then
# on. Findings are written to BUILD_DIR/artifacts/<target>/; copy one into the
# corpus folder of its target once it is fixed. Exit status 1 on any finding,
# 2 when clang or libFuzzer is missing.
set -uo pipefail

[ $# -ge 1 ] || { sed -n '4p' "$0" | sed 's/^# *//' >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
build=$1
seconds=${2:-60}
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
# The readers' messages would flood the logs; the whole-run target keeps its
# standard error for its own reports and silences the readers itself.
declare -A close_fd=([prescan]=3 [loader]=3 [run]=1 [newick]=3 [table]=3 [phylip]=3 [nexus]=3 [treefile]=3 [fasta]=3 [check]=3)

export TMPDIR="$build/tmp"
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"
# The fuzzers' own findings; the whole-run target sets its child's options.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

pids=()
targets=(prescan loader run newick table phylip nexus treefile fasta check)
for t in "${targets[@]}"; do
  work="$build/corpus-work/$t"
  artifacts="$build/artifacts/$t"
  mkdir -p "$work" "$artifacts"
  "$build/bin/fuzz_$t" -max_total_time="$seconds" -max_len="${max_len[$t]}" \
    -timeout="${timeout[$t]}" -close_fd_mask="${close_fd[$t]}" -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$work" "$here/corpus/$t" >"$build/$t.log" 2>&1 &
  pids+=($!)
done

failed=()
for k in "${!targets[@]}"; do
  t=${targets[$k]}
  if wait "${pids[$k]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$t.log" | grep -o '[0-9]*$')
    echo "fuzz: $t: ${runs:-?} inputs in ${seconds} s, no finding"
  else
    failed+=("$t")
    echo "fuzz: $t: FINDING (log $build/$t.log, input in $build/artifacts/$t/)"
    grep -v '^#[0-9]' "$build/$t.log" | tail -n 60
  fi
done
rm -rf "$TMPDIR"

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in: ${failed[*]}"
  exit 1
fi
echo "fuzz: no finding in any of the ${#targets[@]} targets"
