// kelvo-tree compare: the command line that compares two trees on the same
// samples, each a tree file of kelvo or a Newick file of one tree.
#pragma once

#include <string>
#include <vector>

#include "tools/cli/OPTIONS.hpp"
#include "tools/formats/NWKREAD.hpp"
#include "tools/formats/TREEREAD.hpp"

namespace treeview {

// The usage lines of the command, for kelvo-tree's usage text.
extern const char* const COMPARE_USAGE;

// A kelvo tree as Newick reads it: node 0 the root, each child after its
// parent, the leaves labelled with the samples' names, every edge with its
// length.
formats::Nwktree newick_of(const formats::Rootedtree& tree, const std::vector<std::string>& names);

// Runs "kelvo-tree compare ARGS": argv[0] is the command, the options and
// the files follow. Returns the exit status: 0, 1 on a failure, 2 on wrong
// usage (the messages name the program).
int compare_command(const cli::Program& program, int argc, char** argv);

}  // namespace treeview
