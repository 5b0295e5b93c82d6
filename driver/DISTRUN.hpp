// The distance run: the estimate for the type of data, its matrices appended
// to kelvo.dst, and the weight reset between the paths.
#pragma once

#include "driver/RUNSET.hpp"

// Each returns 0, 1 after its failure line, or RUN_ENDS (records/MESSAGE)
// after the estimator's message, which the driver follows with nothing.
int site_distances(const Runset& run, const Runrecords& records);
// The estimates alone, into dst (and the standard errors into dstmtx when
// asked), without the distance file: what the companions that take kelvo's
// distances elsewhere run.
int estimate_site_distances(const Runset& run, const Runrecords& records, bool with_errors);
int estimate_fragment_distances(const Runset& run, const Runrecords& records);
int fragment_distances(const Runset& run, const Runrecords& records);
int reset_weights(const Runset& run, const Runrecords& records);
