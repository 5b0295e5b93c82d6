// The fast estimator against the straightforward one, bit for bit: every
// distance and standard error, every message and the end of the program on
// random site data, with weights 0 and above, r values that repeat and r
// values that do not, pairs without sites, saturated pairs and enough pairs
// for several blocks.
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
#include <vector>

#include "distance/POWLOG.hpp"
#include "distance/RESTST.hpp"
#include "enzyme_data.hpp"

namespace {

// What the straightforward loop prints and stores, written as the estimate is
// described: the start enzyme is the first weighted one with a site in either
// sample, one pow per weighted enzyme in every pass, the sums in enzyme order.
struct Reference {
  std::vector<double> dst;
  std::vector<double> stddst;
  std::string messages;
  bool ended = false;  // the run ended with exit status 1 after messages
};

std::string error_form(const char* text) { return std::string("\n Run-Time Error: ") + text + "\n"; }

Reference reference_restst(const std::vector<Enzyme>& enzymes,
                           const std::vector<std::uint16_t>& weights, unsigned n, bool bvar) {
  Reference out;
  const std::size_t pairs = static_cast<std::size_t>(n) * (n - 1) / 2;
  out.dst.assign(pairs, 0.0);
  out.stddst.assign(pairs, 0.0);
  const double saturated = std::numeric_limits<double>::max();
  for (unsigned i = 0; i + 1 < n; ++i) {
    for (unsigned j = i + 1; j < n; ++j) {
      const std::size_t p = pair_index(i, j, n);
      int start = -1;
      for (std::size_t k = 0; k < enzymes.size() && start < 0; ++k) {
        if (weights[k] != 0 && enzymes[k].fragment[i] + enzymes[k].fragment[j] != 0) {
          start = static_cast<int>(k);
        }
      }
      if (start < 0) {
        if (bvar) {
          char text[128];
          std::snprintf(text, sizeof text,
                        "\r restst: no restriction site in samples %u and %u; "
                        "the distance cannot be estimated\n",
                        i + 1, j + 1);
          out.messages += std::string("\n Run-Time Warning: ") + text + "\n";
          out.stddst[p] = saturated;
        }
        out.dst[p] = saturated;
        continue;
      }
      const Enzyme& s = enzymes[static_cast<std::size_t>(start)];
      const unsigned sum = s.fragment[i] + s.fragment[j];
      if (2u * s.shared[p] > sum) {
        out.messages += error_form("\r restst: # of shared fragments > # of fragments\n");
        out.ended = true;
        return out;
      }
      const double inverse_r = 1.0 / s.r;
      double P = 1.0 - powlog_pow(static_cast<double>(2u * s.shared[p]) / static_cast<double>(sum),
                                  inverse_r);
      if (P < 0x1p-51) P = 0x1p-51;
      for (unsigned iteration = 0;; ++iteration) {
        if (iteration == 10000) {
          out.messages += error_form("\r restst: beyond the maximum limit of iteration\n");
          out.ended = true;
          return out;
        }
        if (!(0.0 < P && P < 1.0)) {
          out.messages += error_form("\r restst: floating point overflow\n");
          out.ended = true;
          return out;
        }
        double nume = 0.0;
        double denom = 0.0;
        for (std::size_t k = 0; k < enzymes.size(); ++k) {
          if (weights[k] == 0) continue;
          const Enzyme& e = enzymes[k];
          const double w = weights[k];
          const double mhat = static_cast<double>(e.fragment[i] + e.fragment[j]) / 2.0;
          const double coef = powlog_pow(1.0 - P, e.r);
          nume += w * e.r * (mhat - static_cast<double>(e.shared[p])) / ((1.0 - coef) * (2.0 - coef));
          denom += w * e.r * mhat / (2.0 - coef);
        }
        const double P1 = P;
        P = P1 * nume / denom;
        if (std::fabs(P - P1) < 1e-05 || P == 0.0) break;
      }
      if (P >= 0.75) {
        out.dst[p] = saturated;
        if (bvar) {
          out.messages += error_form("\r restst: floating point overflow\n");
          out.stddst[p] = saturated;
        }
        continue;
      }
      out.dst[p] = P > 0.0 ? -0.75 * powlog_log(1.0 - P / 0.75) : 0.0;
      if (!bvar) continue;
      if (!(P > 0.0)) {
        out.stddst[p] = 0.0;
        continue;
      }
      double invar = 0.0;
      for (std::size_t k = 0; k < enzymes.size(); ++k) {
        const Enzyme& e = enzymes[k];
        const unsigned m = e.fragment[i] + e.fragment[j];
        if (weights[k] == 0 || m == 0) continue;
        const double S = powlog_pow(1.0 - P, e.r);
        invar += static_cast<double>(m) * (static_cast<double>(weights[k]) * e.r * e.r) * S /
                 ((2.0 - S) * (1.0 - S));
      }
      invar = invar * ((1.0 - P / 0.75) * (1.0 - P / 0.75)) / ((1.0 - P) * (1.0 - P));
      const double v = 1.0 / invar;
      if (0.0 < v && v < saturated) {
        out.stddst[p] = std::sqrt(v);
      } else if (std::isnan(v)) {
        out.messages += error_form("\r restst: floating point overflow\n");
        out.stddst[p] = saturated;
      } else {
        out.stddst[p] = v;
      }
    }
  }
  return out;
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

std::vector<Enzyme> random_enzymes(const Case& c, std::mt19937& random) {
  const double repeated_r[] = {4.0, 4.5, 5.0, 6.0};
  std::vector<Enzyme> enzymes;
  for (unsigned k = 0; k < c.K; ++k) {
    Enzyme e;
    e.r = c.distinct_r ? 3.0 + 0.37 * k : repeated_r[random() % 4];
    for (unsigned i = 0; i < c.n; ++i) {
      // A sample without a site beside one with sites would end the run at
      // once (tested below).
      const unsigned top = c.sparse ? 4 : 40;
      e.fragment.push_back(static_cast<std::uint16_t>(1 + random() % top));
    }
    for (unsigned i = 0; i + 1 < c.n; ++i) {
      for (unsigned j = i + 1; j < c.n; ++j) {
        const unsigned low = std::min(e.fragment[i], e.fragment[j]);
        // Mostly close relatives, now and then a pair that shares little.
        // A pair that shares no site of its start enzyme would end the run
        // (tested below); here a far pair keeps one shared site.
        const unsigned lost = random() % 7 == 0 ? low - 1 : static_cast<unsigned>(random() % 4);
        e.shared.push_back(static_cast<std::uint16_t>(low > lost ? low - lost : 1));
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

bool same_bits(const std::vector<double>& expected, const double* actual) {
  return std::memcmp(expected.data(), actual, expected.size() * sizeof(double)) == 0;
}

class ReststKernel : public testing::TestWithParam<Case> {};

TEST_P(ReststKernel, SameBitsAndMessagesAsTheStraightforwardLoop) {
  const Case& c = GetParam();
  std::mt19937 random(c.seed);
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<Enzyme> enzymes = random_enzymes(c, random);
    const std::vector<std::uint16_t> weights = random_weights(c, random, round == 0);
    for (const bool bvar : {false, true}) {
      SCOPED_TRACE(bvar ? "with standard errors" : "distances only");
      const Reference expected = reference_restst(enzymes, weights, c.n, bvar);
      Enzyme_data data(enzymes, weights);
      Matrix dst(static_cast<std::uint16_t>(c.n), -7.0);
      Matrix stddst(static_cast<std::uint16_t>(c.n), -7.0);
      Utmtx* se = bvar ? &stddst.utmtx : nullptr;
      if (expected.ended) {
        EXPECT_EXIT(restst(&data.relist, static_cast<std::uint16_t>(c.n), &data.wgt_re, &dst.utmtx, se),
                    testing::ExitedWithCode(1), exactly(expected.messages));
        continue;
      }
      testing::internal::CaptureStderr();
      const int status =
          restst(&data.relist, static_cast<std::uint16_t>(c.n), &data.wgt_re, &dst.utmtx, se);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), expected.messages);
      ASSERT_EQ(status, 0);
      EXPECT_TRUE(same_bits(expected.dst, dst.utmtx.data));
      if (bvar) {
        EXPECT_TRUE(same_bits(expected.stddst, stddst.utmtx.data));
      }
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
                    Case{"many enzymes", 12, 60, 18, false, false}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = info.param.name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// An end of the program in the middle of the pairs comes after the messages of
// every pair before it, and after nothing of a pair behind it: the pairs are
// iterated several at a time, but finished in pair order.
TEST(ReststKernelDeathTest, EndsAtThePairWhereTheStraightforwardLoopEnds) {
  const unsigned n = 24;
  std::mt19937 random(99);
  Case c{"ends", n, 6, 99, false, false};
  std::vector<Enzyme> enzymes = random_enzymes(c, random);
  // Pair (1,2) has no site at all with any enzyme: a warning with standard
  // errors. Pair (3,17), late in the first block, and pair (20,22), in the
  // second one, share no site of their start enzyme: the first of them ends
  // the run.
  for (Enzyme& e : enzymes) {
    e.fragment[1] = 0;
    e.fragment[2] = 0;
    for (unsigned j = 0; j < n; ++j) {
      if (j != 1) e.shared[pair_index(std::min(1u, j), std::max(1u, j), n)] = 0;
      if (j != 2) e.shared[pair_index(std::min(2u, j), std::max(2u, j), n)] = 0;
    }
  }
  for (Enzyme& e : enzymes) {
    if (e.fragment[3] + e.fragment[17] == 0) e.fragment[3] = 5;
    if (e.fragment[20] + e.fragment[22] == 0) e.fragment[20] = 5;
  }
  enzymes[0].shared[pair_index(3, 17, n)] = 0;
  enzymes[0].shared[pair_index(20, 22, n)] = 0;
  const std::vector<std::uint16_t> weights(enzymes.size(), 1);
  for (const bool bvar : {false, true}) {
    SCOPED_TRACE(bvar ? "with standard errors" : "distances only");
    const Reference expected = reference_restst(enzymes, weights, n, bvar);
    ASSERT_TRUE(expected.ended);
    Enzyme_data data(enzymes, weights);
    Matrix dst(n);
    Matrix stddst(n);
    EXPECT_EXIT(restst(&data.relist, n, &data.wgt_re, &dst.utmtx, bvar ? &stddst.utmtx : nullptr),
                testing::ExitedWithCode(1), exactly(expected.messages));
  }
}

}  // namespace
