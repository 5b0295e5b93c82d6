// Consensus trees of a set of trees over the same leaves: the strict, the
// majority-rule and the extended majority-rule consensus, of the trees taken
// unrooted (divisions of the leaf set) or rooted (clusters).
#pragma once

#include <string>
#include <vector>

#include "tools/formats/NWKWRITE.hpp"
#include "tools/formats/NWKREAD.hpp"

namespace consensus {

enum class Consensus_rule { STRICT, MAJORITY, EXTENDED };

struct Consensus_options {
  Consensus_rule rule = Consensus_rule::EXTENDED;
  bool rooted = false;
  formats::Support support = formats::Support::PERCENT;
};

// The consensus of the trees as one Newick line ending in ";\n", or an empty
// string with a one-line explanation in `error` (different leaf sets, a
// name twice in a tree).
//
// The leaves are ranked by their names in byte order. A division is written
// as its group: without rooted the side that lacks the first leaf, with
// rooted the cluster below the node. The groups kept hang from the root by
// inclusion; siblings come in the order of their first leaves. Each inner
// node but the root carries its support: the percentage of the trees with its
// group (whole, or cut to one decimal) or the number of those trees. Each
// branch has the mean length of its group over the trees that give it a
// finite one (computed so that saturated lengths cannot overflow), and no
// length when none does.
//
// The extended rule adds, after the groups in more than half of the trees,
// the others from the most frequent down, each if it is compatible with all
// kept so far; groups found equally often are taken smaller group first, and
// among groups of one size the one whose first differing leaf ranks first.
std::string consensus_newick(const std::vector<formats::Nwktree>& trees, const Consensus_options& options,
                             std::string& error);

}  // namespace consensus
