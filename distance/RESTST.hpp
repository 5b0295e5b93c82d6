// Distances and standard errors from restriction-site data.
#pragma once

#include <cstdint>

#include "records/RECORDS.hpp"

// stddst may be null: then no standard errors are computed. Keeps no state, so
// calls on different records may run side by side. On data that make the
// estimate impossible it prints why and returns RUN_ENDS (records/MESSAGE),
// with the matrices partly written.
int restst(const Relist* rslist, std::uint16_t number_samples, const Tvcdata* wgt_re, Utmtx* dst,
           Utmtx* stddst);

namespace restst_detail {

// What the estimate of one pair went through: restst stores distance and
// stderror; the other fields let tests follow the start value and the iteration.
struct Pair_estimate {
  int start_enzyme = -1;   // enzyme index of the start value; -1 when the pair shares no site
  double start = 0.0;      // P from the start enzyme, after the floor
  unsigned updates = 0;    // passes that updated P
  double P = 0.0;          // P when the iteration stopped
  double distance = 0.0;
  double stderror = 0.0;   // computed only when bvar is TRUE
  int status = 0;          // RUN_ENDS when the pair ended the run, after its message
};

// Which form of the estimate runs: the lanes, which restst runs (the later
// passes in eight of them where the processor has AVX-512, else in four),
// the four lanes whatever the processor, or the reference, pair by pair,
// which restst falls back on when the lanes' working tables are refused. All
// give the same bits, messages and ends of the run; the tests compare them.
enum class Estimator { LANES, FOUR_LANES, REFERENCE };

int restst_with(Estimator estimator, const Relist* rslist, std::uint16_t number_samples,
                const Tvcdata* wgt_re, Utmtx* dst, Utmtx* stddst);

// One pair (i, j), sample indices from 0 with i < j < number_samples, on
// records that restst has already checked. Prints and ends the run (status
// RUN_ENDS) exactly as restst does for that pair.
Pair_estimate estimate_pair(const Relist* rslist, std::uint16_t number_samples,
                            const Tvcdata* wgt_re, unsigned i, unsigned j, Boolean bvar);

}  // namespace restst_detail
