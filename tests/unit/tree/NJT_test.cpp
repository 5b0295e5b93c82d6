#include "tree/NJT.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "tree_support.hpp"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using tree_test::Branch;
using tree_test::BranchList;
using tree_test::Matrix;
using tree_test::warning;

constexpr double S = SATURATED;
const double NaN = std::nan("");

struct TreeCase {
  const char* name;
  unsigned n;
  std::vector<double> dst;
  std::vector<Branch> branches;
};

// The root halves the edge from the last inner node to the third cluster, so
// the root branch carries that edge's full length.
const std::vector<TreeCase> kExamples = {
    {"three OTUs 3 4 5: no join", 3, {3, 4, 5},
     {{3, 4, 3.0, {0x04}},  // leaf 3 (1.5) + node 4 (1.5)
      {4, 1, 1.0, {0x06}},
      {4, 2, 2.0, {0x02}}}},
    {"four OTUs, additive: (0,1) and (2,3) tie at -9, the first wins", 4, {3, 5, 3, 6, 4, 4},
     {{4, 6, 1.0, {0x08}},  // leaf 4 (0.5) + node 6 (0.5)
      {6, 5, 1.0, {0x0C}},
      {5, 1, 1.0, {0x0E}},
      {5, 2, 2.0, {0x02}},
      {6, 3, 3.0, {0x04}}}},
    {"four OTUs all 1: every criterion -2, the first pair wins", 4, {1, 1, 1, 1, 1, 1},
     {{4, 6, 0.5, {0x08}},
      {6, 5, 0.0, {0x0C}},
      {5, 1, 0.5, {0x0E}},
      {5, 2, 0.5, {0x02}},
      {6, 3, 0.5, {0x04}}}},
    {"distances that fit no tree: a negative edge stays", 3, {1, 1, 5},
     {{3, 4, 2.5, {0x04}},
      {4, 1, -1.5, {0x06}},
      {4, 2, 2.5, {0x02}}}},
};

TEST(Njt, WorkedExamples) {
  for (const clusters::Joins joins : tree_test::ROUTES) {
    SCOPED_TRACE(tree_test::route_name(joins));
    for (const TreeCase& c : kExamples) {
      SCOPED_TRACE(c.name);
      BranchList list(c.n);
      Matrix dst(c.n, c.dst);
      CaptureStderr();
      EXPECT_EQ(njt(&list.list, static_cast<std::uint16_t>(c.n), &dst.utmtx, joins), 0);
      EXPECT_EQ(GetCapturedStderr(), "");  // negative edges are not reported
      tree_test::expect_branches(list, c.branches);
      EXPECT_EQ(dst.values, c.dst);
    }
  }
}

TEST(Njt, NegativeEntryIsJoinedAsZero) {
  for (const clusters::Joins joins : tree_test::ROUTES) {
    SCOPED_TRACE(tree_test::route_name(joins));
    BranchList list(3);
    Matrix dst(3, {4, -2, 5});  // as 4 0 5: node 4 over leaves 1 (-0.5) and 2 (4.5)
    CaptureStderr();
    ASSERT_EQ(njt(&list.list, 3, &dst.utmtx, joins), 0);
    GetCapturedStderr();
    tree_test::expect_branches(list,
                               {{3, 4, 0.5, {0x04}}, {4, 1, -0.5, {0x06}}, {4, 2, 4.5, {0x02}}});
  }
}

// When no criterion is below the start value, the first pair is joined at its
// own values: its edges are not a number rather than lengths made from the
// start value.
TEST(Njt, NoCriterionBelowTheStartJoinsTheFirstPair) {
  for (const clusters::Joins joins : tree_test::ROUTES) {
    SCOPED_TRACE(tree_test::route_name(joins));
    const std::string large =
        warning("\r njt: some distances are too large and may cause overflow\n");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
      const char* name;
      unsigned n;
      std::vector<double> dst;
      int saturated_entries;
      std::vector<Branch> branches;
    };
    const std::vector<Case> cases = {
        // Every criterion is (inf - inf) - inf at the only join: leaves 1 and 2.
        {"four OTUs, every distance infinite", 4, std::vector<double>(6, inf), 0,
         {{4, 6, NaN, {0x08}},
          {6, 5, NaN, {0x0C}},
          {5, 1, NaN, {0x0E}},
          {5, 2, NaN, {0x02}},
          {6, 3, NaN, {0x04}}}},
        // Three leaf pairs are joined; then every working distance has overflowed
        // to infinity and the first pair, nodes 8 and 9, makes node 11.
        {"seven OTUs, every distance saturated", 7, std::vector<double>(21, S), 21,
         {{7, 12, NaN, {0x40}},
          {12, 11, NaN, {0x70}},
          {11, 8, NaN, {0x7C}},
          {8, 1, NaN, {0x7E}},
          {8, 2, NaN, {0x02}},
          {11, 9, NaN, {0x0C}},
          {9, 3, NaN, {0x04}},
          {9, 4, NaN, {0x08}},
          {12, 10, NaN, {0x30}},
          {10, 5, NaN, {0x10}},
          {10, 6, NaN, {0x20}}}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      BranchList list(c.n);
      Matrix dst(c.n, c.dst);
      CaptureStderr();
      ASSERT_EQ(njt(&list.list, static_cast<std::uint16_t>(c.n), &dst.utmtx, joins), 0);
      std::string expected;
      for (int k = 0; k < c.saturated_entries; ++k) expected += large;
      EXPECT_EQ(GetCapturedStderr(), expected);
      tree_test::expect_branches(list, c.branches);
    }
  }
}

}  // namespace
