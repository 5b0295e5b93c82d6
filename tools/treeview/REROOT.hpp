// kelvo-tree's --outgroup and --midpoint: a tree put on a new root, placed on
// the branch that separates the named samples from the others, or at the
// middle of the longest path between two samples.
#pragma once

#include <string>
#include <vector>

#include "tools/formats/NWKREAD.hpp"
#include "tools/formats/NWKWRITE.hpp"
#include "tools/formats/TREEREAD.hpp"

namespace treeview {

// A tree file as the Newick tree that kelvo-tree newick writes of it: the
// root halving the root branch, the names at the leaves, each inner node
// below the root labelled with its support, every length given.
formats::Nwktree tree_file_as_newick(const formats::Treefile& file, formats::Support support);

// The unrooted form of a tree: a root of two children, one of them inner,
// dissolved into a root of three or more, the other side taking the whole
// root branch (its length and, when it has none, its label), so that every
// branch of the unrooted tree is one edge.
formats::Nwktree basal_trifurcation(const formats::Nwktree& tree);

// The node whose branch above separates exactly the samples `outgroup`
// (leaf labels; a label also matches with its blanks written as "_") from the
// others: 0 with `node`, or 1 with the reason in `error` (a name that is no
// leaf, all or none of the leaves, no such branch).
int find_outgroup(const formats::Nwktree& tree, const std::vector<std::string>& outgroup, unsigned& node,
                  std::string& error);

// The middle of the longest path between two leaves (missing lengths taken
// as 0): the node below the branch that holds it and the share of that
// branch's length on the node's side. 1 with the reason in `error` when a
// length is not finite.
int find_midpoint(const formats::Nwktree& tree, unsigned& node, double& share, std::string& error);

// The tree rooted on the branch above `node` (not the root), `share` of its
// length below the new root on the node's side, the rest on the other. The
// edges between the old root and the branch turn round, each keeping its
// length and its label (the support of the branch it stands for); an old
// root left with two edges is dissolved into one branch. Both edges at the
// new root carry the label of the branch they split.
formats::Nwktree reroot(const formats::Nwktree& tree, unsigned node, double share);

}  // namespace treeview
