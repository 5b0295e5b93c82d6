// The bootstrap test of one tree over the restriction enzymes.
#pragma once

#include "driver/RUNSET.hpp"

enum Treemethod { UPGMA_TREE, NJ_TREE };

// Runs the cycles for the data's tree in brnlist1, built by method, when
// replications are requested and there are at least 10 enzymes; otherwise sets
// number_replications to 0. Returns 0, or 1 after the failure line.
int bootstrap_cycles(Treemethod method, Runset* run, const Runrecords& records);
