// kelvo-tree's commands on Newick input: a file is told to be Newick or a
// tree file of kelvo by its content, and a Newick tree is written again as
// Newick or turned into the rooted binary tree that the SVG picture draws.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/formats/NWKWRITE.hpp"
#include "tools/formats/NWKREAD.hpp"
#include "tools/formats/TREEREAD.hpp"

namespace treeview {

struct Inputtree {
  bool newick = false;           // which of the two below holds the file
  formats::Treefile file;
  std::vector<formats::Nwktree> trees;
};

// Reads a whole file as Newick when its first character other than a blank
// opens a tree or a comment, otherwise as a tree file: 0, or 1 with the
// reader's explanation in `error`.
int read_input_tree(std::FILE* in, Inputtree& input, std::string& error);

// The tree again as one Newick line, the labels and the lengths as read (the
// lengths with six decimals). Unrooted: a root of two children is dissolved
// into a basal trifurcation as for a tree file, the right child when it is
// inner, else the left, whose edge joins the other's.
std::string rewrite_newick(const formats::Nwktree& tree, bool unrooted);

// The rooted binary tree of a Newick tree of at least 3 leaves, for the
// picture: leaves 1 to n in reading order (their names in `names`), a node of
// more than two children drawn as a chain of nodes with edges of length 0 and
// no label, a node of one child merged with it, a missing length taken as 0.
// The inner nodes' labels are kept in the tree's `labels`.
formats::Rootedtree binary_tree(const formats::Nwktree& tree, std::vector<std::string>& names);

// kelvo-tree newick and svg on the trees of a Newick file: every tree again
// as Newick, or the picture of its one tree, on the standard output or to the
// file output; a picture's tree is let go once converted, so that only the
// drawn one is held. Returns the exit status, 1 after the message on the
// standard error stream.
int newick_input(bool svg, std::vector<formats::Nwktree>& trees, bool unrooted, const char* path,
                 const char* output = nullptr);

}  // namespace treeview
