// What the reference estimator (RESTST) and the four-lane one (RESTST_LANES)
// share: the constants of the iteration, the counts of one enzyme for a pair,
// the tests and messages of a pair, and the values from its final P.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/RECORDS.hpp"

namespace restst_detail {

constexpr double FLOOR = 0x1p-51;    // lowest start value
constexpr double TOLERANCE = 1e-05;  // stop when P moves less than this
constexpr unsigned MAXIMUM_ITERATION = 10000;

// The counts of one enzyme for one pair, as exact integers.
struct Sites {
  double r;
  unsigned m_i;
  unsigned m_j;
  unsigned m_ij;
};

inline Sites sites_of(const Redata& enzyme, std::size_t i, std::size_t j, std::size_t k_pair) {
  return {enzyme.number_bases, enzyme.fragment[i], enzyme.fragment[j],
          enzyme.shared_fragment[k_pair]};
}

// A pair cannot share more sites of an enzyme than either sample has.
inline bool too_many_shared(const Sites& s) { return s.m_ij > s.m_i || s.m_ij > s.m_j; }

// The ends of the run on a pair: each prints its message and gives RUN_ENDS.
int overflow_end();
int too_many_shared_end();
int iteration_end();

// The warning of the distance run for a pair, sample indices from 0, that
// shares no site of any weighted enzyme.
void no_shared_site_warning(unsigned i, unsigned j);

// The start value of the iteration from the start enzyme's counts, once every
// weighted enzyme has passed the shared-sites test; m_ij > 0, so P < 1.
double start_of(const Sites& s);

// The distance and, with bvar, the standard error from the final P.
void final_values(const Relist* rslist, const Tvcdata* wgt_re, std::size_t i, std::size_t j,
                  std::size_t k_pair, double P, Boolean bvar, double* distance, double* stderror);

// What the four-lane estimator did with the checked records.
enum class Lanes_result {
  ESTIMATED,   // every pair, with the messages of the reference
  REFUSED,     // its working tables were refused: nothing written
  RUN_ENDS,    // a pair ended the run, after the message the reference gives
};

// Every pair of the checked records by the lane estimator, with the messages
// and ends of the reference: its later passes in eight lanes where wide holds
// and the processor has them, else in four.
Lanes_result estimate_lanes(const Relist* rslist, std::uint16_t number_samples,
                            const Tvcdata* wgt_re, Utmtx* dst, Utmtx* stddst, bool wide);

}  // namespace restst_detail
