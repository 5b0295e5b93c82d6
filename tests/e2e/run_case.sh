#!/usr/bin/env bash
# Runs one end-to-end case in a fresh temporary folder and compares the exit
# status, standard output, standard error and every file of the folder with the
# case's golden files.
#
#   run_case.sh BIN_DIR CASE_DIR            compare
#   UPDATE=1 run_case.sh BIN_DIR CASE_DIR   rewrite the goldens from this run
#   KELVO_WRAPPER='valgrind -q --error-exitcode=99' run_case.sh ...   run under a checker
#   KELVO_WRAPPER='qemu-aarch64 -L /usr/aarch64-linux-gnu' run_case.sh ...   or an emulator
#
# A case folder holds:
#   args         the arguments, one per line (absent: no argument)
#   stdin        the standard input (absent: /dev/null, which reads as end of input)
#   program      the program to run from BIN_DIR (absent: kelvo)
#   script       instead of args/program: a bash script run in the folder, with
#                BIN_DIR first on PATH (for pipelines of several programs); it
#                calls the programs by name, so that KELVO_WRAPPER reaches them
#   setup        a bash script run in the folder before the program (symbolic
#                links, permissions)
#   expected/    stdout, stderr, status, and every file the run creates or changes;
#                NAME.absent says that NAME must not exist afterwards
#   anything else is an input file, copied into the folder before the run; an
#   input file without a golden must come out unchanged.
# Two normalisations only: the clock text of the kelvo.dst header and the line
# numbers of File/Line and assertion messages.
set -u

# A case folder that does not exist (a stale CTest entry after a case was
# renamed, a typing error) must stop here: with an empty case_dir the copy
# below would take the whole root folder as the case's inputs.
[ $# -eq 2 ] && [ -d "$1" ] && [ -d "$2" ] || { echo "run_case.sh: no such bin or case folder: ${1:-} ${2:-}" >&2; exit 2; }
bin_dir=$(cd "$1" && pwd) || exit 2
case_dir=$(cd "$2" && pwd) || exit 2
[ -n "$case_dir" ] && [ "$case_dir" != / ] || exit 2
expected="$case_dir/expected"

tmp=$(mktemp -d)
cleanup() { chmod -R u+rwx "$tmp" 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT
work="$tmp/work"
out="$tmp/out"
mkdir -p "$work" "$out"

is_control() {
  case "$1" in args|stdin|program|script|setup|expected|README|description) return 0 ;; esac
  return 1
}

for f in "$case_dir"/* "$case_dir"/.[!.]*; do
  [ -e "$f" ] || [ -L "$f" ] || continue
  name=$(basename "$f")
  is_control "$name" && continue
  cp -a "$f" "$work/"
done

args=()
if [ -f "$case_dir/args" ]; then
  while IFS= read -r line || [ -n "$line" ]; do args+=("$line"); done <"$case_dir/args"
fi
stdin=/dev/null
[ -f "$case_dir/stdin" ] && stdin="$case_dir/stdin"
program=kelvo
[ -f "$case_dir/program" ] && program=$(head -n 1 "$case_dir/program")

if [ -f "$case_dir/setup" ]; then
  (cd "$work" && bash "$case_dir/setup") || { echo "setup failed"; exit 1; }
fi

# Files present before the run, to tell inputs from outputs afterwards.
(cd "$work" && find . -mindepth 1 \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort) >"$tmp/before"

if [ -f "$case_dir/script" ]; then
  # Under KELVO_WRAPPER a script calls each program of BIN_DIR by its name as
  # ever, and reaches a launcher that runs it under the wrapper: every call of
  # a pipeline goes through the emulator or checker, none runs beside it.
  path_dir=$bin_dir
  if [ -n "${KELVO_WRAPPER:-}" ]; then
    path_dir="$tmp/launchers"
    mkdir -p "$path_dir"
    for p in "$bin_dir"/*; do
      [ -f "$p" ] && [ -x "$p" ] || continue
      printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$KELVO_WRAPPER" "$p" >"$path_dir/${p##*/}"
      chmod +x "$path_dir/${p##*/}"
    done
  fi
  (cd "$work" && PATH="$path_dir:$PATH" bash "$case_dir/script" <"$stdin" >"$out/stdout" 2>"$out/stderr")
else
  # KELVO_WRAPPER runs the program under a checker, e.g. valgrind.
  (cd "$work" && ${KELVO_WRAPPER:-} "$bin_dir/$program" ${args[@]+"${args[@]}"} <"$stdin" >"$out/stdout" 2>"$out/stderr")
fi
echo $? >"$out/status"

# Restore permissions so that the comparison can read every file.
chmod -R u+rwx "$work" 2>/dev/null

normalise() {
  sed -E \
    -e 's/^( Input file: .*) at [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [ 0-9]{4}$/\1 at <CLOCK>/' \
    -e 's/File\(([A-Za-z0-9_]+)\) Line\([0-9]+\)/File(\1) Line(<N>)/g' \
    -e 's/(Assertion failed: .*, file [^,]*, line )[0-9]+/\1<N>/g' \
    "$1"
}

(cd "$work" && find . -mindepth 1 \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort) >"$tmp/after"

if [ "${UPDATE:-}" = 1 ]; then
  mkdir -p "$expected"
  for s in stdout stderr status; do normalise "$out/$s" >"$expected/$s"; done
  while IFS= read -r f; do
    [ -L "$work/$f" ] && continue
    if grep -qxF "$f" "$tmp/before" && cmp -s "$work/$f" "$case_dir/$f" && [ ! -e "$expected/$f" ]; then
      continue  # an input left unchanged needs no golden
    fi
    mkdir -p "$(dirname "$expected/$f")"
    normalise "$work/$f" >"$expected/$f"
  done <"$tmp/after"
  echo "updated $expected"
  exit 0
fi

fail=0
report() { echo "FAIL: $*"; fail=1; }

compare() {  # compare NAME ACTUAL GOLDEN
  normalise "$2" >"$tmp/actual"
  normalise "$3" >"$tmp/golden"
  if ! cmp -s "$tmp/actual" "$tmp/golden"; then
    report "$1 differs from its golden (--- golden, +++ actual)"
    diff -u --text "$tmp/golden" "$tmp/actual" | head -n 60
  fi
}

for s in stdout stderr status; do
  if [ -f "$expected/$s" ]; then compare "$s" "$out/$s" "$expected/$s"; else report "no golden $s"; fi
done

# Every file after the run is an unchanged input, or has a golden.
while IFS= read -r f; do
  if [ -f "$expected/$f" ]; then
    compare "$f" "$work/$f" "$expected/$f"
  elif grep -qxF "$f" "$tmp/before"; then
    if [ -L "$case_dir/$f" ] || [ ! -e "$case_dir/$f" ]; then continue; fi
    cmp -s "$work/$f" "$case_dir/$f" || report "input file $f was changed"
  else
    report "unexpected file $f was left behind"
  fi
done <"$tmp/after"

# Goldens of files that the run did not produce, and files that must not exist.
if [ -d "$expected" ]; then
  while IFS= read -r g; do
    case "$g" in
      stdout|stderr|status) ;;
      *.absent) [ -e "$work/${g%.absent}" ] && report "${g%.absent} must not exist" ;;
      *) [ -e "$work/$g" ] || report "expected file $g was not written" ;;
    esac
  done < <(cd "$expected" && find . -mindepth 1 -type f -printf '%P\n' | LC_ALL=C sort)
fi

exit $fail
