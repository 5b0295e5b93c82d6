// The reader of kelvo's tree files (upgma.tre, nj.tre) and the rooted tree they
// describe. A tree file is a header line, one name line per OTU and the branch
// list of the unrooted tree, root branch first.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace formats {

struct Treebranch {                // one branch line, "%u and %u  %f  %u"
  unsigned nodeid1 = 0;            // the root branch: the root's left child
  unsigned nodeid2 = 0;            // otherwise: the upper node, then the lower
  double length = 0.0;             // as written: may be saturated, inf or nan
  unsigned bootstrap = 0;
  unsigned line = 0;               // line number in the file, from 1
};

struct Treefile {
  unsigned number_otus = 0;
  unsigned number_replications = 0;
  std::vector<std::string> names;          // OTU k is names[k - 1]
  std::vector<Treebranch> branches;        // in file order, 2n - 3 of them
};

// Reads and checks a whole tree file: the three sections, the node ids, the
// counts against the replications, and that the branches form one binary
// tree. Lines may end in CR LF, and blank lines may follow the branches.
// Lengths are taken as written, "inf" and "nan" too: the writers decide what
// they can show. Returns 0, or 1 with a one-line explanation in `error`.
int read_tree_file(std::FILE* in, Treefile& tree, std::string& error);

// How the builder placed the root on the root branch.
enum class Rooting { UPGMA, NJ };

// Node k of a Rootedtree is the node with id k: leaves 1..n, inner nodes
// n+1..2n-2, the root 2n-1; entry 0 is unused.
struct Treenode {
  unsigned left = 0;               // child ids, 0 for a leaf
  unsigned right = 0;
  unsigned parent = 0;
  double length = 0.0;             // edge to the parent
  unsigned bootstrap = 0;          // count of the branch above the node
  unsigned line = 0;               // file line of that branch, 0 if none
};

struct Rootedtree {
  unsigned number_otus = 0;
  unsigned number_replications = 0;
  unsigned root = 0;               // 2n - 1
  double root_branch = 0.0;        // the whole root branch, both edges
  std::vector<Treenode> nodes;
  std::vector<std::string> labels; // by node id, as a Newick file gave them; empty: the counts
};

// Whether a tree file holds a UPGMA or an NJ tree, told by a name that kelvo
// gave it: upgma.tre or nj.tre in any case, alone or at the end of the name
// after "_", "-" or "." (run4_nj.tre). false when the name tells nothing.
bool rooting_from_name(const std::string& path, Rooting& rooting);

// The rooted tree of a file that read_tree_file accepted. The root branch is
// split as the builder placed the root: a UPGMA root sits at the height that
// keeps the tree ultrametric, an NJ root halves the branch.
Rootedtree root_tree(const Treefile& tree, Rooting rooting);

// Height of a subtree above its leaves, down its leftmost path: in a UPGMA tree
// every path down gives the same value.
double subtree_height(const Rootedtree& tree, unsigned nodeid);

// Leaf ids in drawing order: left subtree before right subtree.
std::vector<unsigned> leaf_order(const Rootedtree& tree);

// A length that no picture can show to scale: infinite, not a number, or so
// large (1e296 and more) that only a saturated distance can have given it.
bool saturated_length(double length);

// The first node, in id order, whose branch above is not finite; 0 if none.
unsigned nonfinite_branch(const Rootedtree& tree);

}  // namespace formats
