// Writes a branch list the way kelvo-tree writes a tree file: the list becomes
// the branch lines of a tree file, the root is placed on the root branch as
// the builder placed it, and the lengths are the shortest decimals that read
// back as the same doubles, so that nothing is lost for a consensus or a
// figure (and a UPGMA tree stays ultrametric for any reader).
#include "tools/replicates/REPLICATES.hpp"

namespace replicates {

namespace {

formats::Treefile tree_file(const Btbrnlist& tree, const std::vector<std::string>& names,
                   unsigned number_replications) {
  formats::Treefile file;
  file.number_otus = static_cast<unsigned>(names.size());
  file.number_replications = number_replications;
  file.branches.resize(tree.size);
  for (unsigned b = 0; b < tree.size; ++b) {
    const Btbrn& branch = tree.ptr_brns[b];
    formats::Treebranch& line = file.branches[b];
    line.nodeid1 = branch.nodeid1;
    line.nodeid2 = branch.nodeid2;
    line.length = branch.length;
    line.bootstrap = number_replications > 0 ? branch.bootstrap : 0;
    line.line = b + 1;
  }
  return file;
}

}  // namespace

std::string replicate_newick(const Btbrnlist& tree, const std::vector<std::string>& names,
                             formats::Rooting rooting) {
  // No replications: no support labels.
  return formats::write_newick(formats::root_tree(tree_file(tree, names, 0), rooting), names, false,
                      formats::Support::COUNTS, formats::Lengths::ROUND_TRIP);
}

std::string supports_newick(const Btbrnlist& tree, const std::vector<std::string>& names,
                            formats::Rooting rooting, unsigned number_counted, formats::Support support) {
  return formats::write_newick(formats::root_tree(tree_file(tree, names, number_counted), rooting), names, false,
                      support, formats::Lengths::ROUND_TRIP);
}

}  // namespace replicates
