// Writes a replicate's branch list the way kelvo-tree writes a tree file: the
// list becomes the branch lines of a tree file, the root is placed on the root
// branch as the builder placed it, and the lengths are the shortest decimals
// that read back as the same doubles, so that nothing is lost for a consensus.
#include "tools/replicates/REPLICATES.hpp"

#include "tools/formats/NWKWRITE.hpp"

std::string replicate_newick(const Btbrnlist& tree, const std::vector<std::string>& names,
                             Rooting rooting) {
  Treefile file;
  file.number_otus = static_cast<unsigned>(names.size());
  file.number_replications = 0;  // no support labels
  file.branches.resize(tree.size);
  for (unsigned b = 0; b < tree.size; ++b) {
    const Btbrn& branch = tree.ptr_brns[b];
    Treebranch& line = file.branches[b];
    line.nodeid1 = branch.nodeid1;
    line.nodeid2 = branch.nodeid2;
    line.length = branch.length;
    line.line = b + 1;
  }
  return write_newick(root_tree(file, rooting), names, false, Support::COUNTS,
                      Lengths::ROUND_TRIP);
}
