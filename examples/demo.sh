#!/usr/bin/env bash
# Runs the built kelvo on a bundled example in a fresh scratch folder under the
# build folder and shows what it wrote.
#
#   bash examples/demo.sh BUILD_DIR
set -euo pipefail

build_dir=$(cd "${1:?usage: demo.sh BUILD_DIR}" && pwd)
examples=$(cd "$(dirname "$0")" && pwd)
kelvo="$build_dir/bin/kelvo"
data=sites.dat
options=(-o -tu -tn -r200 -s7)   # both trees, 200 bootstrap replications, a fixed seed

[ -x "$kelvo" ] || { echo "demo: $kelvo is not built" >&2; exit 1; }

scratch="$build_dir/demo"
rm -rf "$scratch"
mkdir -p "$scratch"
cp "$examples/$data" "$scratch/"
cd "$scratch"

echo "== kelvo -f$data ${options[*]}   (answering Y to the confirmation)"
printf 'Y\n' | "$kelvo" "-f$data" "${options[@]}"
echo
for f in kelvo.dst upgma.tre nj.tre; do
  [ -f "$f" ] || continue
  echo "== $f"
  cat "$f"
  echo
done
echo "== the files are in $scratch"
