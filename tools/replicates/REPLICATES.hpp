// A bootstrap replicate's tree as one Newick line, rooted as kelvo-tree roots
// the tree files of kelvo, with the lengths in full; and the data's tree the
// same way with its bootstrap supports.
#pragma once

#include <string>
#include <vector>

#include "records/RECORDS.hpp"
#include "tools/formats/NWKWRITE.hpp"
#include "tools/formats/TREEREAD.hpp"

namespace replicates {

// The branch list of a replicate (root branch first, as the builders leave
// it) over the samples `names`, OTU k being names[k - 1]: its Newick line,
// ending in ";\n", without labels at the inner nodes.
std::string replicate_newick(const Btbrnlist& tree, const std::vector<std::string>& names,
                             formats::Rooting rooting);

// The data's tree after its cycles, with the support of every inner branch
// out of the number_counted replicates (as counts or as percentages) and the
// lengths in full: no label at all when no replicate was counted.
std::string supports_newick(const Btbrnlist& tree, const std::vector<std::string>& names,
                            formats::Rooting rooting, unsigned number_counted, formats::Support support);

}  // namespace replicates
