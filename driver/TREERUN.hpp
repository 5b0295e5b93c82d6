// The tree run: the requested trees of the data, UPGMA first, each with its
// bootstrap (site data) and its tree file.
#pragma once

#include "driver/CYCLES.hpp"
#include "driver/RUNSET.hpp"

// Returns 0, 1 after the failure line, or RUN_ENDS (records/MESSAGE) after
// the message of an estimator or builder that ended the run. Called with
// more than two samples.
int tree_run(Runset* run, const Runrecords& records);

// The data's tree by the method into brnlist1, from dst: 0, 1 after kelvo's
// failure line, or RUN_ENDS after the builder's message. The companions that
// build kelvo's trees call this too.
int build_tree(Treemethod method, const Runset& run, const Runrecords& records);

// 0 when every length of the data's tree in brnlist1 is finite; otherwise 1
// after a line that names the pairs without an estimate and points to
// kelvo-check: such a tree is written nowhere.
int check_data_tree(Treemethod method, const Runset& run, const Runrecords& records);
