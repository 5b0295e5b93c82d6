// The replicates at risk: for every pair the enzymes of which it shares a
// site; a replicate that draws none of them leaves the pair without its
// distance and is not counted by kelvo. The overall share is found by drawing
// replicates as kelvo draws them, since the pairs' misses overlap.
#include "tools/check/BOOTNOTE.hpp"

#include <cstdint>

#include "bootstrap/RSMPLC.hpp"
#include "distance/POWLOG.hpp"

namespace check {

Bootrisk bootstrap_risk(const Relist& relist, std::size_t number_samples) {
  Bootrisk risk;
  const std::size_t n = number_samples;
  const std::size_t enzymes = relist.size;
  if (n < 2 || enzymes == 0) return risk;
  std::vector<std::vector<std::size_t>> followed;  // per followed pair, its enzymes
  std::size_t pair = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j, ++pair) {
      std::vector<std::size_t> shared;
      for (std::size_t k = 0; k < enzymes && shared.size() <= MOST_SHARED; ++k) {
        if (relist.data[k].shared_fragment[pair] != 0) shared.push_back(k);
      }
      if (shared.empty() || shared.size() > MOST_SHARED) continue;
      if (shared.size() <= 2) ++risk.pairs;
      if (risk.sample1 < 0 || shared.size() < risk.enzymes.size()) {
        risk.sample1 = static_cast<int>(i);
        risk.sample2 = static_cast<int>(j);
        risk.enzymes = shared;
      }
      followed.push_back(std::move(shared));
    }
  }
  risk.followed = static_cast<unsigned>(followed.size());
  if (followed.empty()) return risk;
  const double K = static_cast<double>(enzymes);
  risk.pair_missed =
      powlog_pow(1.0 - static_cast<double>(risk.enzymes.size()) / K, K);

  std::vector<std::uint16_t> weights(enzymes, 0);
  Tvcdata wgt_re;
  wgt_re.size = static_cast<std::uint16_t>(enzymes);
  wgt_re.data = weights.data();
  std::int16_t idum = -1;  // a negative seed restarts the sequence
  for (unsigned draw = 0; draw < ESTIMATE_DRAWS; ++draw) {
    if (rsmplc(&idum, static_cast<std::uint16_t>(enzymes), &wgt_re) != 0) break;
    for (const std::vector<std::size_t>& shared : followed) {
      bool missed = true;
      for (const std::size_t k : shared) missed = missed && weights[k] == 0;
      if (missed) {
        ++risk.left_out;
        break;
      }
    }
  }
  return risk;
}

}  // namespace check
