// The lane estimator that restst runs, in its widest lanes and in four,
// against the reference estimator that it falls back on, all as shipped, bit
// for bit: every distance and standard error, every message and the end of
// the run, on random site data with weights 0 and above, r values that repeat
// and r values that do not, samples without sites, pairs that share nothing,
// saturated pairs and enough pairs for several blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <ostream>
#include <vector>

#include "distance/POWLOG.hpp"
#include "distance/RESTST.hpp"
#include "enzyme_data.hpp"
#include "records/MESSAGE.hpp"

namespace {

// What one estimator prints, stores and returns; after an end of the run the
// matrices hold the pairs before the one that ended it.
struct Outcome {
  std::vector<double> dst;
  std::vector<double> stddst;
  std::string messages;
  int status = -1;  // 0, a check's status or RUN_ENDS
};

Outcome run_estimator(restst_detail::Estimator estimator, const std::vector<Enzyme>& enzymes,
                      const std::vector<std::uint16_t>& weights, unsigned n, bool bvar) {
  const std::size_t pairs = static_cast<std::size_t>(n) * (n - 1) / 2;
  Enzyme_data data(enzymes, weights);
  Matrix dst(static_cast<std::uint16_t>(n), -7.0);
  Matrix stddst(static_cast<std::uint16_t>(n), -7.0);
  Outcome out;
  testing::internal::CaptureStderr();
  out.status = restst_detail::restst_with(estimator, &data.relist, static_cast<std::uint16_t>(n),
                                          &data.wgt_re, &dst.utmtx, bvar ? &stddst.utmtx : nullptr);
  out.messages = testing::internal::GetCapturedStderr();
  out.dst.assign(dst.utmtx.data, dst.utmtx.data + pairs);
  out.stddst.assign(stddst.utmtx.data, stddst.utmtx.data + pairs);
  return out;
}

// The lanes against the reference: the same messages, the same status, the
// same bits in every cell, also in the part written before an end of the run. Returns the reference's outcome for further checks.
Outcome expect_same_outcome(const std::vector<Enzyme>& enzymes,
                            const std::vector<std::uint16_t>& weights, unsigned n, bool bvar) {
  const Outcome reference =
      run_estimator(restst_detail::Estimator::REFERENCE, enzymes, weights, n, bvar);
  // The lanes as restst runs them (eight in the later passes with AVX-512),
  // and four lanes whatever the processor.
  for (const auto estimator : {restst_detail::Estimator::LANES, restst_detail::Estimator::FOUR_LANES}) {
    SCOPED_TRACE(estimator == restst_detail::Estimator::LANES ? "widest lanes" : "four lanes");
    const Outcome lanes = run_estimator(estimator, enzymes, weights, n, bvar);
    EXPECT_EQ(lanes.status, reference.status);
    EXPECT_EQ(lanes.messages, reference.messages);
    EXPECT_EQ(lanes.dst.size(), reference.dst.size());
    if (!reference.dst.empty() && lanes.dst.size() == reference.dst.size()) {
      EXPECT_EQ(
          std::memcmp(lanes.dst.data(), reference.dst.data(), lanes.dst.size() * sizeof(double)), 0);
      EXPECT_EQ(std::memcmp(lanes.stddst.data(), reference.stddst.data(),
                            lanes.stddst.size() * sizeof(double)),
                0);
    }
  }
  return reference;
}

// Random site data for n samples and K enzymes: most pairs share most sites,
// now and then a pair shares a single one.
struct Case {
  const char* name;
  unsigned n;
  unsigned K;
  std::uint32_t seed;
  bool distinct_r;    // every enzyme its own r value (more than a first pass keeps)
  bool sparse;        // many zero counts: pairs without sites, large P
};

// The case by its name, so that the test's name stays the same from build to
// build instead of carrying a dump of the record's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Enzyme> random_enzymes(const Case& c, std::mt19937& random) {
  const double repeated_r[] = {4.0, 4.5, 5.0, 6.0};
  std::vector<Enzyme> enzymes;
  for (unsigned k = 0; k < c.K; ++k) {
    Enzyme e;
    e.r = c.distinct_r ? 3.0 + 0.37 * k : repeated_r[random() % 4];
    for (unsigned i = 0; i < c.n; ++i) {
      // Sparse data have samples without a site of the enzyme.
      e.fragment.push_back(static_cast<std::uint16_t>(c.sparse ? random() % 4 : 1 + random() % 40));
    }
    for (unsigned i = 0; i + 1 < c.n; ++i) {
      for (unsigned j = i + 1; j < c.n; ++j) {
        const unsigned low = std::min(e.fragment[i], e.fragment[j]);
        // Mostly close relatives, now and then a pair that shares little or
        // nothing of this enzyme, so that the start enzyme moves on.
        const unsigned lost = random() % 7 == 0 ? low : static_cast<unsigned>(random() % 4);
        e.shared.push_back(static_cast<std::uint16_t>(low > lost ? low - lost : random() % 2 * low));
      }
    }
    enzymes.push_back(std::move(e));
  }
  return enzymes;
}

std::vector<std::uint16_t> random_weights(const Case& c, std::mt19937& random, bool all_one) {
  std::vector<std::uint16_t> weights(c.K, 1);
  if (all_one) return weights;
  // As a bootstrap draws them: K draws with replacement.
  weights.assign(c.K, 0);
  for (unsigned d = 0; d < c.K; ++d) ++weights[random() % c.K];
  return weights;
}

class ReststKernel : public testing::TestWithParam<Case> {};

TEST_P(ReststKernel, SameBitsAndMessagesAsTheReference) {
  const Case& c = GetParam();
  std::mt19937 random(c.seed);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<Enzyme> enzymes = random_enzymes(c, random);
    const std::vector<std::uint16_t> weights = random_weights(c, random, round == 0);
    for (const bool bvar : {false, true}) {
      SCOPED_TRACE(bvar ? "with standard errors" : "distances only");
      const Outcome reference = expect_same_outcome(enzymes, weights, c.n, bvar);
      // The data hold no impossible counts: every run completes.
      EXPECT_EQ(reference.status, 0) << reference.messages;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    RandomData, ReststKernel,
    testing::Values(Case{"two samples", 2, 3, 11, false, false},
                    Case{"two samples, sparse", 2, 4, 19, false, true},
                    Case{"few enzymes, few samples", 5, 2, 12, false, false},
                    Case{"one enzyme", 9, 1, 13, false, false},
                    Case{"several blocks of pairs", 40, 12, 14, false, false},
                    Case{"r values beyond what a first pass keeps", 25, 14, 15, true, false},
                    Case{"sparse counts", 30, 10, 16, false, true},
                    Case{"sparse counts, distinct r", 23, 9, 17, true, true},
                    Case{"many enzymes", 12, 60, 18, false, false},
                    Case{"more r values than one plan of the pow holds", 20, 21, 20, true, false}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = info.param.name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// The branches of a pair's start, one small data set each, over three samples
// so that the lanes hold several pairs.
TEST(ReststKernel, StartBranchesAsTheReference) {
  struct Row {
    const char* name;
    std::vector<Enzyme> enzymes;
    std::vector<std::uint16_t> weights;
    int status;
  };
  const Enzyme A = {6.0, {10, 8, 9}, {7, 6, 5}};
  const Enzyme B = {4.0, {20, 22, 18}, {17, 15, 14}};
  const Enzyme none_12 = {6.0, {10, 8, 9}, {0, 6, 5}};        // (1,2) shares no site
  const Enzyme none_at_all = {5.0, {0, 4, 3}, {0, 0, 2}};     // sample 1 without a site
  const Enzyme above = {4.0, {18, 21, 20}, {19, 15, 16}};     // (1,2): 19 > 18
  const Enzyme none_shared = {4.0, {20, 22, 18}, {0, 15, 14}};
  const Row rows[] = {
      {"start enzyme shares no site", {none_12, A, B}, {}, 0},
      {"two enzymes without, then a start", {none_12, none_at_all, B}, {}, 0},
      {"a pair sharing no site of any enzyme", {none_12, none_shared}, {}, 0},
      {"a sample without any site", {none_at_all, {4.0, {0, 5, 6}, {0, 0, 4}}}, {}, 0},
      {"the only shared site in an enzyme of weight 0", {none_12, A}, {1, 0}, 0},
      {"impossible counts in a later enzyme", {A, B, above}, {}, RUN_ENDS},
      {"impossible counts at weight 0", {A, B, above}, {1, 1, 0}, 0},
      {"impossible counts behind a pair without shared sites", {none_12, none_shared, above},
       {}, RUN_ENDS},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<std::uint16_t> weights =
        row.weights.empty() ? std::vector<std::uint16_t>(row.enzymes.size(), 1) : row.weights;
    for (const bool bvar : {false, true}) {
      SCOPED_TRACE(bvar ? "with standard errors" : "distances only");
      EXPECT_EQ(expect_same_outcome(row.enzymes, weights, 3, bvar).status, row.status);
    }
  }
}

// The ends of the run inside the iteration: a pass whose P has left
// (0, 1) and a pair that does not settle in 10000 passes. The pair (1,3) of
// five samples carries the data, the other pairs iterate beside it in the
// lanes and settle; the end comes at that pair, after the messages of the
// pairs before it. The data were found by a search: an enzyme of a tiny r
// whose sites the pair does not share pulls P towards 1.
TEST(ReststKernel, EndsInsideTheIterationAsTheReference) {
  struct Counts {
    double r;
    unsigned m_i, m_j, m_ij;
  };
  struct Row {
    const char* name;
    std::vector<Counts> pair;  // per enzyme, the counts of samples 1 and 3 and their shared ones
    std::string message;
  };
  const Row rows[] = {
      {"P beyond 1 after the first pass", {{4.0, 2, 2, 1}, {0.001, 5, 5, 0}},
       "\r restst: floating point overflow\n"},
      {"no settling in 10000 passes", {{4.0, 100, 50, 2}, {0.01, 100, 100, 70}},
       "\r restst: beyond the maximum limit of iteration\n"},
  };
  constexpr unsigned n = 5;
  // Samples other than 3 have m_i sites, sample 3 has m_j; every pair but
  // (1,3), and that one too without its own counts, shares all but one of the
  // sites it can share.
  const auto data = [](const Row& row, bool own_counts) {
    std::vector<Enzyme> enzymes;
    for (const Counts& c : row.pair) {
      Enzyme e;
      e.r = c.r;
      for (unsigned i = 0; i < n; ++i) {
        e.fragment.push_back(static_cast<std::uint16_t>(i == 3 ? c.m_j : c.m_i));
      }
      for (unsigned i = 0; i + 1 < n; ++i) {
        for (unsigned j = i + 1; j < n; ++j) {
          const unsigned low = std::min(e.fragment[i], e.fragment[j]);
          const bool own = own_counts && i == 1 && j == 3;
          e.shared.push_back(static_cast<std::uint16_t>(own ? c.m_ij : low - 1));
        }
      }
      enzymes.push_back(std::move(e));
    }
    return enzymes;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<Enzyme> enzymes = data(row, true);
    const std::vector<std::uint16_t> weights(enzymes.size(), 1);
    // Without the counts of (1,3) every pair settles.
    EXPECT_EQ(expect_same_outcome(data(row, false), weights, n, false).status, 0);
    for (const bool bvar : {false, true}) {
      SCOPED_TRACE(bvar ? "with standard errors" : "distances only");
      const Outcome reference = expect_same_outcome(enzymes, weights, n, bvar);
      EXPECT_EQ(reference.status, RUN_ENDS);
      const std::string end = "\n Run-Time Error: " + row.message + "\n";
      ASSERT_GE(reference.messages.size(), end.size());
      EXPECT_EQ(reference.messages.substr(reference.messages.size() - end.size()), end);
    }
  }
}

// An end of the run in the middle of the pairs comes after the messages of
// every pair before it, and after nothing of a pair behind it: the pairs are
// iterated several at a time, but finished in pair order.
TEST(ReststKernel, EndsAtThePairWhereTheReferenceEnds) {
  const unsigned n = 24;
  std::mt19937 random(99);
  Case c{"ends", n, 6, 99, false, false};
  std::vector<Enzyme> enzymes = random_enzymes(c, random);
  // Samples 1 and 2 (from 0) have no site at all: warnings for their pairs
  // with standard errors. Pair (3,17), late in the first block, and
  // pair (20,22), in the second one, share more sites of a later enzyme than
  // one sample has: the first of them ends the run.
  for (Enzyme& e : enzymes) {
    e.fragment[1] = 0;
    e.fragment[2] = 0;
    for (unsigned j = 0; j < n; ++j) {
      if (j != 1) e.shared[pair_index(std::min(1u, j), std::max(1u, j), n)] = 0;
      if (j != 2) e.shared[pair_index(std::min(2u, j), std::max(2u, j), n)] = 0;
    }
  }
  enzymes[4].shared[pair_index(3, 17, n)] = static_cast<std::uint16_t>(enzymes[4].fragment[3] + 1);
  enzymes[5].shared[pair_index(20, 22, n)] = static_cast<std::uint16_t>(enzymes[5].fragment[22] + 1);
  const std::vector<std::uint16_t> weights(enzymes.size(), 1);
  for (const bool bvar : {false, true}) {
    SCOPED_TRACE(bvar ? "with standard errors" : "distances only");
    const Outcome reference = expect_same_outcome(enzymes, weights, n, bvar);
    EXPECT_EQ(reference.status, RUN_ENDS);
    const std::string shared_end =
        "\n Run-Time Error: \r restst: # of shared fragments > # of fragments\n\n";
    ASSERT_GE(reference.messages.size(), shared_end.size());
    EXPECT_EQ(reference.messages.substr(reference.messages.size() - shared_end.size()), shared_end);
    if (bvar) {
      EXPECT_NE(reference.messages.find("samples 2 and 3 share no restriction site"),
                std::string::npos);
    }
    // Nothing of the pair that ended the run, or of a pair behind it.
    EXPECT_EQ(reference.dst[pair_index(3, 17, n)], -7.0);
    EXPECT_EQ(reference.dst.back(), -7.0);
    EXPECT_NE(reference.dst[pair_index(3, 16, n)], -7.0);
  }
}

}  // namespace
