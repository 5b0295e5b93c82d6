// The distance run: the estimate for the type of data, its matrices appended
// to kelvo.dst, and the weight reset between the paths.
#pragma once

#include "driver/RUNSET.hpp"

// Each returns 0, or 1 after its failure line.
int site_distances(const Runset& run, const Runrecords& records);
int fragment_distances(const Runset& run, const Runrecords& records);
int reset_weights(const Runset& run, const Runrecords& records);
