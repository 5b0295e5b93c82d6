// The tree run: the requested trees of the data, UPGMA first, each with its
// bootstrap (site data) and its tree file.
#pragma once

#include "driver/RUNSET.hpp"

// Returns 0, or 1 after the failure line. Called with more than two samples.
int tree_run(Runset* run, const Runrecords& records);
