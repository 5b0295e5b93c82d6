#!/usr/bin/env bash
# "A run without a bootstrap uses one thread": kelvo is run with a probe that
# logs every pthread_create. Runs without a bootstrap (no -r, -r0, nine
# enzymes, fragment data, no tree) must start no thread; a bootstrap on two or
# more processors must start some, which shows that the probe sees them.
#
#   tests/threads/one_thread.sh KELVO PROBE.so SOURCE_DIR
set -uo pipefail

kelvo=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
probe=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
source_dir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source_dir/examples/sites.dat" "$source_dir/examples/fragment.dat" "$work/"
head -n "$(grep -n '^@R' "$work/sites.dat" | sed -n '10p' | cut -d: -f1)" "$work/sites.dat" |
  head -n -1 > "$work/nine.dat"   # the first nine enzymes
cd "$work" || exit 1
# The sanitizer build links its runtime first; the probe comes before it here.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

failed=0
threads_of() {   # threads_of FILE ARGUMENTS...: the threads a run started
  local file=$1
  shift
  rm -f threads.log
  printf 'y\n' | KELVO_THREAD_LOG="$work/threads.log" LD_PRELOAD="$probe" \
    "$kelvo" "-f$file" -o "$@" >run.out 2>run.err
  local status=$?
  if [ "$status" != 0 ]; then
    echo "FAIL: kelvo -f$file $* ended with status $status"
    cat run.err
    failed=1
  fi
  started=0
  [ -f threads.log ] && started=$(wc -l < threads.log)
}

for run in "sites.dat -tu -tn" "sites.dat -tu -tn -r0" "nine.dat -tu -tn -r50 -s7" \
           "fragment.dat -tu -tn -r50 -s7" "sites.dat -r50 -s7"; do
  # shellcheck disable=SC2086
  threads_of $run
  if [ "$started" = 0 ]; then
    echo "ok: kelvo -f$run starts no thread"
  else
    echo "FAIL: kelvo -f$run starts $started threads"
    failed=1
  fi
done

if command -v taskset >/dev/null && taskset -c 0,1 true 2>/dev/null; then
  rm -f threads.log
  printf 'y\n' | KELVO_THREAD_LOG="$work/threads.log" LD_PRELOAD="$probe" \
    taskset -c 0,1 "$kelvo" -fsites.dat -o -tu -r50 -s7 >run.out 2>run.err
  started=0
  [ -f threads.log ] && started=$(wc -l < threads.log)
  if [ "$started" -gt 0 ]; then
    echo "ok: the bootstrap on two processors starts $started threads (the probe sees them)"
  else
    echo "FAIL: the bootstrap on two processors starts no thread: the probe sees nothing"
    failed=1
  fi
else
  echo "note: fewer than two processors usable: the probe's own check is left out"
fi
exit $failed
