// A bootstrap replicate's tree as one Newick line, rooted as kelvo-tree roots
// the tree files of kelvo, with the lengths in full.
#pragma once

#include <string>
#include <vector>

#include "records/RECORDS.hpp"
#include "tools/formats/TREEREAD.hpp"

// The branch list of a replicate (root branch first, as the builders leave
// it) over the samples `names`, OTU k being names[k - 1]: its Newick line,
// ending in ";\n", without labels at the inner nodes.
std::string replicate_newick(const Btbrnlist& tree, const std::vector<std::string>& names,
                             Rooting rooting);
