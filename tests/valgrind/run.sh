#!/usr/bin/env bash
# Runs the end-to-end cases listed in tests/e2e/valgrind_cases.txt under
# valgrind's memcheck: each must pass its goldens with no memcheck error and no
# leak (an error makes the run end with status 99 and adds memcheck's report
# to the standard error, so either fails the case).
#
#   tests/valgrind/run.sh BIN_DIR
#
# BIN_DIR holds kelvo built without sanitizers (valgrind cannot run those),
# e.g. build/bin after `make build`. Exit status 1 when a case fails, 2 when
# valgrind is missing (Debian package valgrind).
set -uo pipefail

[ $# -eq 1 ] || { sed -n '7p' "$0" | sed 's/^# *//' >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
bin_dir=$1
command -v valgrind >/dev/null || { echo "valgrind: not installed (Debian package valgrind)" >&2; exit 2; }
[ -x "$bin_dir/kelvo" ] || { echo "valgrind: no kelvo in $bin_dir" >&2; exit 2; }

export KELVO_WRAPPER="valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect --track-fds=no"
passed=0
failed=()
while IFS= read -r name; do
  case "$name" in ''|'#'*) continue ;; esac
  if bash "$here/e2e/run_case.sh" "$bin_dir" "$here/e2e/cases/$name" >"${TMPDIR:-/tmp}/valgrind-case.$$" 2>&1; then
    passed=$((passed + 1))
    echo "valgrind: $name ok"
  else
    failed+=("$name")
    echo "valgrind: $name FAILED"
    cat "${TMPDIR:-/tmp}/valgrind-case.$$"
  fi
done <"$here/e2e/valgrind_cases.txt"
rm -f "${TMPDIR:-/tmp}/valgrind-case.$$"

if [ ${#failed[@]} -gt 0 ]; then
  echo "valgrind: failed: ${failed[*]}"
  exit 1
fi
echo "valgrind: all $passed cases clean"
