// Newick text of a tree read from a kelvo tree file.
#pragma once

#include <string>
#include <vector>

#include "tools/formats/TREEREAD.hpp"

namespace formats {

enum class Support { PERCENT, COUNTS };

// The label of an inner node for its bootstrap count: empty without
// replications, the raw count, or the percentage of the replications, whole
// when it is a whole number and otherwise cut (not rounded) to one decimal, so
// that no branch shows more support than it had.
std::string support_label(unsigned bootstrap, unsigned number_replications, Support support);

// A sample name as a Newick label that other programs read back alike: a
// blank written as "_"; "_", letters (non-ASCII too), digits, "-", "." and
// the rest bare; in single quotes, with every quote doubled, only a name
// that holds ( ) [ ] : ; , ' or a control character, or the empty name.
std::string newick_label(const std::string& name);

// The labels of a tree's sample names: newick_label's, except that names
// that would read alike bare ("a b" and "a_b") keep their quotes.
std::vector<std::string> newick_labels(const std::vector<std::string>& names);

// The note for the standard error stream, "PROGRAM: note: ...\n", when any
// of the names is written in quotes (ape keeps quotes in its labels); empty
// when none is.
std::string quoted_names_note(const char* program, const std::vector<std::string>& names);

// A branch length with six decimals, as the tree file gives it; a length that
// rounds to zero is written without a sign.
std::string newick_length(double length);

// A branch length as the shortest decimal that reads back as the same
// double, for trees whose lengths are worked on further.
std::string newick_length_round_trip(double length);

// How write_newick gives the lengths: as the tree file does, or in full.
enum class Lengths { SIX_DECIMALS, ROUND_TRIP };

// One line, ending in ";\n". Rooted: the root's two edges as the tree was
// built. Unrooted: the root branch whole, with a basal trifurcation.
std::string write_newick(const Rootedtree& tree, const std::vector<std::string>& names,
                         bool unrooted, Support support,
                         Lengths lengths = Lengths::SIX_DECIMALS);

}  // namespace formats
