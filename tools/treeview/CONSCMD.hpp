// kelvo-tree consensus: the command line of the consensus of a Newick file.
#pragma once

// The usage lines of the command, for kelvo-tree's usage text.
extern const char* const CONSENSUS_USAGE;

// Runs "kelvo-tree consensus ARGS" with the arguments after the command;
// returns the exit status: 0, 1 on a failure, 2 on wrong usage.
int consensus_command(int argc, char** argv);
