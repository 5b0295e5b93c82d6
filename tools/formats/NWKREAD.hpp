// A reader of Newick trees, as kelvo-replicates and other programs write
// them: one or more trees per file, each ending in ";".
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace formats {

struct Nwknode {
  std::vector<unsigned> children;  // indices into Nwktree::nodes, in the order read
  unsigned parent = 0;             // the root is its own parent
  std::string label;               // a leaf's name, an inner node's label (often a support)
  bool has_length = false;
  double length = 0.0;             // of the edge above the node
  unsigned length_line = 0;        // the line of the length in the file, from 1
};

struct Nwktree {
  std::vector<Nwknode> nodes;      // node 0 is the root; a child comes after its parent
  unsigned line = 0;               // where the tree begins in the file, from 1
  std::vector<unsigned> leaves() const;  // the nodes without children, in reading order
};

// Reads every tree of the file: quoted labels ('...' with '' for a quote),
// unquoted labels with "_" read as itself, lengths after ":", comments in
// square brackets, blanks and line ends anywhere between the tokens. Returns
// 0, or 1 with a one-line explanation that names the line in `error`. A tree
// begins with "(" and every leaf has a name; a file without a tree is refused.
int read_newick_file(std::FILE* in, std::vector<Nwktree>& trees, std::string& error);

// The same from text in memory.
int read_newick_text(const std::string& text, std::vector<Nwktree>& trees, std::string& error);

// Whether a file's text is Newick rather than a tree file of kelvo: its first
// character other than a blank or a line end opens a tree or a comment.
bool looks_like_newick(const std::string& text);

}  // namespace formats
