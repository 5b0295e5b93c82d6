// kelvo-tree consensus: the command line of the consensus of a Newick file.
#pragma once

#include "tools/cli/OPTIONS.hpp"

namespace treeview {

// The usage lines of the command, for kelvo-tree's usage text.
extern const char* const CONSENSUS_USAGE;

// Runs "kelvo-tree consensus ARGS": argv[0] is the command, the options and
// the file follow. Returns the exit status: 0, 1 on a failure, 2 on wrong
// usage (the messages name the program).
int consensus_command(const cli::Program& program, int argc, char** argv);

}  // namespace treeview
