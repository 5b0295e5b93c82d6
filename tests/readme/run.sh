#!/usr/bin/env bash
# The README's promises about building and installing, run as a user would:
#   make demo     builds the programs alone (no test framework) and prints the
#                 bundled example's distance file and both trees: its output
#                 from the first "==" line on must equal demo.expected (the
#                 clock of the kelvo.dst header and the scratch folder masked);
#   cmake --install BUILD --prefix P
#                 puts the programs in P/bin and their manual pages in
#                 P/share/man/man1: kelvo and every companion with a page
#                 each, kelvo-gendata not at all, and
#                 the installed programs run.
#
#   tests/readme/run.sh SOURCE_DIR BUILD_DIR [JOBS]
#
# BUILD_DIR is a build folder of its own (make demo configures it without
# tests). UPDATE=1 rewrites demo.expected from this run. Exit status 1 when a
# promise fails.
set -uo pipefail

[ $# -ge 2 ] || { sed -n '14p' "$0" | sed 's/^# *//' >&2; exit 2; }
source_dir=$(cd "$1" && pwd)
mkdir -p "$2"
build_dir=$(cd "$2" && pwd)
jobs=${3:-2}
here="$source_dir/tests/readme"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# ---- make demo ---------------------------------------------------------------
if make -C "$source_dir" --no-print-directory demo BUILD="$build_dir" JOBS="$jobs" \
     >"$tmp/demo.out" 2>"$tmp/demo.err"; then
  sed -n '/^== /,$p' "$tmp/demo.out" |
    sed -E -e 's/^( Input file: .*) at [A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [ 0-9]{4}$/\1 at <CLOCK>/' \
           -e "s|$build_dir|<BUILD>|g" >"$tmp/demo.shown"
  if [ "${UPDATE:-}" = 1 ]; then
    cp "$tmp/demo.shown" "$here/demo.expected"
    echo "updated $here/demo.expected"
  elif cmp -s "$tmp/demo.shown" "$here/demo.expected"; then
    echo "ok: make demo prints the example's distance file and both trees"
  else
    fail "make demo prints otherwise than demo.expected (--- expected, +++ printed)"
    diff -u --text "$here/demo.expected" "$tmp/demo.shown" | head -n 40
  fi
  grep -q '^KELVO_TESTS:BOOL=OFF' "$build_dir/CMakeCache.txt" ||
    fail "make demo configured the tests, which need more than g++, cmake and make"
else
  fail "make demo ended with status $? (last lines below)"
  tail -n 20 "$tmp/demo.err"
fi

# ---- cmake --install ---------------------------------------------------------
prefix="$tmp/prefix"
if cmake --install "$build_dir" --prefix "$prefix" >"$tmp/install.out" 2>&1; then
  companions="kelvo-tree kelvo-sites kelvo-check kelvo-export kelvo-replicates kelvo-digest"
  for program in kelvo $companions; do
    [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
  done
  for program in kelvo-gendata kelvo-measure kelvo-micro; do
    [ -e "$prefix/bin/$program" ] && fail "bin/$program is installed (the README says it is not)"
  done
  # Every installed program has its manual page, and every page its program.
  for path in "$prefix"/bin/*; do
    [ -f "$prefix/share/man/man1/$(basename "$path").1" ] ||
      fail "bin/$(basename "$path") has no manual page in share/man/man1"
  done
  for page in "$prefix"/share/man/man1/*.1; do
    [ -x "$prefix/bin/$(basename "$page" .1)" ] ||
      fail "share/man/man1/$(basename "$page") belongs to no installed program"
  done
  "$prefix/bin/kelvo" 2>"$tmp/usage" >/dev/null || fail "the installed kelvo without arguments ends with status $?"
  grep -q 'kelvo \[-f<filename>\]' "$tmp/usage" || fail "the installed kelvo prints no usage"
  for program in $companions; do
    "$prefix/bin/$program" --help >/dev/null 2>&1 || fail "the installed $program --help ends with status $?"
  done
  [ "$failed" = 0 ] && echo "ok: cmake --install puts $(ls "$prefix/bin" | wc -l) programs in bin and their pages in share/man/man1"
else
  fail "cmake --install ended with an error"
  cat "$tmp/install.out"
fi
exit $failed
