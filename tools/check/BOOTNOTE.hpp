// kelvo-check's estimate, from the count tables alone, of the bootstrap
// replicates that kelvo will leave out of its counts: those whose drawn
// enzymes include none that some pair shares a site of.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "records/RECORDS.hpp"

namespace check {

// The number of replicates drawn for the estimate.
constexpr unsigned ESTIMATE_DRAWS = 10000;

// Pairs that share sites of more enzymes than this are missed by fewer than
// e^-8, about 0.03%, of the replicates and are not followed.
constexpr std::size_t MOST_SHARED = 8;

struct Bootrisk {
  unsigned pairs = 0;           // pairs that share sites of only one or two enzymes
  unsigned followed = 0;        // pairs that share sites of 1 to MOST_SHARED enzymes
  int sample1 = -1;             // the most exposed of them (fewest enzymes, first in
  int sample2 = -1;             // pair order), sample indices from 0
  std::vector<std::size_t> enzymes;  // the enzymes that pair shares sites of
  double pair_missed = 0.0;     // the share of replicates that draw none of them
  unsigned left_out = 0;        // of ESTIMATE_DRAWS drawn replicates, those left out
};

// Pairs that share no site at all are saturated in the data and in every
// replicate: kelvo counts those replicates, so they are not at risk here.
// A replicate draws K enzymes with replacement from the K, so a pair that
// shares sites of s enzymes misses all of them in (1 - s/K)^K of the
// replicates; the replicates that miss every enzyme of some pair (of those
// with 1 to MOST_SHARED enzymes) are counted over ESTIMATE_DRAWS draws of
// kelvo's own resampling from the seed -1, since the pairs' misses overlap.
Bootrisk bootstrap_risk(const Relist& relist, std::size_t number_samples);

}  // namespace check
