// kelvo-check's estimate of the bootstrap replicates left out: the pairs at
// risk, the exact share for the most exposed pair, and the overall share of
// the drawn replicates against the exact probability of the union of the
// pairs' misses (inclusion and exclusion, worked by hand below).
#include "tools/check/BOOTNOTE.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace check;

namespace {

// K enzymes over n samples in which every pair shares a site of every enzyme,
// except the pairs given with the enzymes they share.
struct Tables {
  std::vector<std::vector<std::uint16_t>> sites, shared;
  std::vector<Redata> data;
  Relist relist;
  Tables(std::size_t n, std::size_t K,
         const std::vector<std::pair<std::size_t, std::vector<std::size_t>>>& pairs) {
    const std::size_t number_pairs = n * (n - 1) / 2;
    sites.assign(K, std::vector<std::uint16_t>(n, 4));
    shared.assign(K, std::vector<std::uint16_t>(number_pairs, 2));
    for (const auto& [pair, enzymes] : pairs) {
      for (std::size_t k = 0; k < K; ++k) shared[k][pair] = 0;
      for (const std::size_t k : enzymes) shared[k][pair] = 1;
    }
    data.resize(K);
    for (std::size_t k = 0; k < K; ++k) {
      data[k].number_bases = 6.0;
      data[k].fragment = sites[k].data();
      data[k].shared_fragment = shared[k].data();
    }
    relist.size = static_cast<std::uint16_t>(K);
    relist.data = data.data();
  }
};

TEST(Bootnote, PairsAtRiskAndTheShareOfReplicatesLeftOut) {
  const double one = std::pow(0.9, 10);  // a given enzyme of 10 is not drawn
  const double two = std::pow(0.8, 10);  // neither of two given enzymes is drawn
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, std::vector<std::size_t>>> pairs;  // pair index, enzymes
    unsigned at_risk;         // pairs with one or two enzymes
    int sample1, sample2;     // the most exposed pair
    double pair_missed;
    double share;             // exact probability that some pair is missed
  };
  const Case cases[] = {
      {"every pair shares every enzyme", {}, 0, -1, -1, 0.0, 0.0},
      {"a pair without any shared site is the data's, not at risk", {{1, {}}}, 0, -1, -1, 0.0,
       0.0},
      {"one pair shares one enzyme", {{4, {3}}}, 1, 1, 3, one, one},
      {"two pairs share the same enzyme: the same replicates", {{0, {2}}, {5, {2}}}, 2, 0, 1,
       one, one},
      {"two pairs share different enzymes: the union", {{0, {2}}, {5, {7}}}, 2, 0, 1, one,
       2 * one - two},
      {"the pair with fewer enzymes is the most exposed", {{0, {2, 5}}, {3, {7}}}, 2, 1, 2,
       one, two + one - std::pow(0.7, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Tables tables(4, 10, c.pairs);  // pairs (0,1) (0,2) (0,3) (1,2) (1,3) (2,3)
    const Bootrisk risk = bootstrap_risk(tables.relist, 4);
    EXPECT_EQ(risk.pairs, c.at_risk);
    EXPECT_EQ(risk.sample1, c.sample1);
    EXPECT_EQ(risk.sample2, c.sample2);
    EXPECT_NEAR(risk.pair_missed, c.pair_missed, 1e-12);
    // 10000 draws: a standard error below 0.005.
    EXPECT_NEAR(static_cast<double>(risk.left_out) / ESTIMATE_DRAWS, c.share, 0.02);
  }
}

}  // namespace
