# The promise of kelvo-replicates, for the case that runs this script in its
# folder with the data file, the number of replicates and the seed:
#
#   bash replicates.sh FILE.dat R SEED
#
# 1. kelvo -fFILE.dat -o -tu -tn -rR -sSEED writes upgma.tre and nj.tre;
# 2. kelvo-replicates -r R -s SEED FILE.dat runs pinned to one, two and three
#    processors, and the three runs must write the same bytes (standard output,
#    standard error, status, both replicate files);
# 3. its messages are kelvo's, after kelvo's dialogue;
# 4. every branch count of both tree files equals the number of replicate trees
#    with the branch's division (kelvo-test-splits counts), and the header's
#    number of replications the number of replicate trees written: the same
#    replicates are left out;
# 5. the supports trees are kelvo-tree's Newick of the tree files, groups and
#    counts, with the lengths in full.
# The one-processor run's output is this script's output; the tree files, the
# replicate files and the supports trees stay for the goldens.
set -u
data=$1
replicates=$2
seed=$3
pin() {  # pin CPUS COMMAND...: runs COMMAND on the processors CPUS when possible
  local cpus=$1
  shift
  if command -v taskset >/dev/null 2>&1 && taskset -c "$cpus" true 2>/dev/null; then
    taskset -c "$cpus" "$@"
  else
    "$@"
  fi
}
printf 'y\n' | kelvo "-f$data" -o -tu -tn "-r$replicates" "-s$seed" >/dev/null 2>kelvo.err
echo "kelvo: status $?"
rm kelvo.dst
for run in 1:0 2:0,1 3:0-2; do
  name=p${run%%:*}
  mkdir "$name"
  (cd "$name" && pin "${run#*:}" kelvo-replicates -r "$replicates" -s "$seed" "../$data" \
     >stdout 2>stderr; echo $? >status)
done
for other in p2 p3; do
  diff -r p1 "$other" >/dev/null || echo "threads: $other differs from the one-processor run" >&2
done
# kelvo's standard error holds its dialogue, four lines up to the confirmation
# prompt, which the next message's leading line feed ends.
[ "$(tail -n +5 kelvo.err)" = "$(tail -n +2 p1/stderr)" ] ||
  echo "messages: kelvo-replicates does not print kelvo's messages" >&2
rm kelvo.err
cat p1/stdout
cat p1/stderr >&2
echo "kelvo-replicates: status $(cat p1/status)"
mv p1/upgma.boot.nwk p1/nj.boot.nwk p1/upgma.supports.nwk p1/nj.supports.nwk .
rm -r p1 p2 p3
kelvo-test-splits counts upgma.tre upgma.boot.nwk
kelvo-test-splits counts nj.tre nj.boot.nwk
without_lengths() { sed -E 's/:[^,();]+//g' "$@"; }
for method in upgma nj; do
  if [ "$(kelvo-tree newick --counts "--$method" "$method.tre" | without_lengths)" = \
       "$(without_lengths "$method.supports.nwk")" ]; then
    echo "$method.supports.nwk: the groups and counts of $method.tre"
  else
    echo "$method.supports.nwk: not the groups and counts of $method.tre" >&2
  fi
done
