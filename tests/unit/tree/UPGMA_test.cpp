#include "tree/UPGMA.hpp"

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
constexpr double INF = std::numeric_limits<double>::infinity();
const double NaN = std::nan("");

struct TreeCase {
  const char* name;
  unsigned n;
  std::vector<double> dst;
  std::vector<Branch> branches;
};

// The worked examples, each read back through its branch list: node ids of
// both ends, summed root edges, and the stored partitions.
const std::vector<TreeCase> kExamples = {
    {"three OTUs 3 4 5", 3, {3, 4, 5},
     {{4, 3, 3.0, {0x04}},     // root branch: node 4 (0.75) + leaf 3 (2.25)
      {4, 1, 1.5, {0x06}},
      {4, 2, 1.5, {0x02}}}},
    {"four OTUs all 1: the last pair of equal ones wins", 4, {1, 1, 1, 1, 1, 1},
     {{1, 6, 0.5, {0x0E}},     // leaf 1 (0.5) + node 6 (0.0)
      {6, 2, 0.5, {0x02}},
      {6, 5, 0.0, {0x0C}},
      {5, 3, 0.5, {0x04}},
      {5, 4, 0.5, {0x08}}}},
    {"four OTUs 2 4 6", 4, {2, 4, 6, 4, 6, 6},
     {{6, 4, 4.0, {0x08}},
      {6, 5, 1.0, {0x0C}},
      {5, 1, 1.0, {0x0E}},
      {5, 2, 1.0, {0x02}},
      {6, 3, 2.0, {0x04}}}},
    {"a cluster of two weighs twice a leaf", 4, {2, 4, 8, 4, 8, 5},
     // d(node 6, leaf 4) = (8*2 + 5*1)/3 = 7, not the plain mean 6.5
     {{6, 4, 5.0, {0x08}},
      {6, 5, 1.0, {0x0C}},
      {5, 1, 1.0, {0x0E}},
      {5, 2, 1.0, {0x02}},
      {6, 3, 2.0, {0x04}}}},
    {"two equal closest pairs: the later one joins first", 4, {1, 3, 3, 3, 3, 1},
     // (0,1) and (2,3) tie at 1: leaves 3 and 4 make node 5, leaves 1 and 2 node 6.
     {{6, 5, 2.0, {0x0C}},
      {6, 1, 0.5, {0x0E}},
      {6, 2, 0.5, {0x02}},
      {5, 3, 0.5, {0x04}},
      {5, 4, 0.5, {0x08}}}},
};

TEST(Upgma, WorkedExamples) {
  for (const clusters::Joins joins : tree_test::ROUTES) {
    SCOPED_TRACE(tree_test::route_name(joins));
    for (const TreeCase& c : kExamples) {
      SCOPED_TRACE(c.name);
      BranchList list(c.n);
      Matrix dst(c.n, c.dst);
      CaptureStderr();
      EXPECT_EQ(upgma(&list.list, static_cast<std::uint16_t>(c.n), &dst.utmtx, joins), 0);
      EXPECT_EQ(GetCapturedStderr(), "");
      tree_test::expect_branches(list, c.branches);
      EXPECT_EQ(dst.values, c.dst);
    }
  }
}

TEST(Upgma, NegativeEntryIsJoinedAsZero) {
  for (const clusters::Joins joins : tree_test::ROUTES) {
    SCOPED_TRACE(tree_test::route_name(joins));
    BranchList list(3);
    Matrix dst(3, {-1, 4, 5});
    CaptureStderr();
    ASSERT_EQ(upgma(&list.list, 3, &dst.utmtx, joins), 0);
    GetCapturedStderr();
    tree_test::expect_branches(list, {{4, 3, 4.5, {0x04}}, {4, 1, 0.0, {0x06}}, {4, 2, 0.0, {0x02}}});
  }
}

// Saturated entries merge to infinity; here, after two joins, all three
// remaining pairs are infinite and none passes the pair search. The last pair
// (node 6 and leaf 5) is joined at its own infinite distance.
TEST(Upgma, AllRemainingPairsInfiniteJoinsTheLastPair) {
  for (const clusters::Joins joins : tree_test::ROUTES) {
    SCOPED_TRACE(tree_test::route_name(joins));
    BranchList list(5);
    Matrix dst(5, {1, S, S, S, S, S, S, 1, S, S});
    CaptureStderr();
    ASSERT_EQ(upgma(&list.list, 5, &dst.utmtx, joins), 0);
    std::string expected;
    for (int k = 0; k < 8; ++k) {
      expected += warning("\r upgma: some distances are too large and may cause overflow\n");
    }
    EXPECT_EQ(GetCapturedStderr(), expected);
    tree_test::expect_branches(list, {{7, 8, NaN, {0x1C}},  // inf + (inf - inf)
                                      {7, 1, 0.5, {0x1E}},
                                      {7, 2, 0.5, {0x02}},
                                      {8, 6, INF, {0x0C}},
                                      {6, 3, 0.5, {0x04}},
                                      {6, 4, 0.5, {0x08}},
                                      {8, 5, INF, {0x10}}});
  }
}

// d(i, j) = j joins one OTU at a time: a caterpillar of 256 OTUs, as deep as a
// tree of that size can be, with 32-byte partitions.
TEST(Upgma, CaterpillarOf256Otus) {
  for (const clusters::Joins joins : tree_test::ROUTES) {
    SCOPED_TRACE(tree_test::route_name(joins));
    const unsigned n = 256;
    std::vector<double> d;
    for (unsigned i = 0; i < n; ++i) {
      for (unsigned j = i + 1; j < n; ++j) d.push_back(j);
    }
    BranchList list(n);
    Matrix dst(n, d);
    ASSERT_EQ(upgma(&list.list, n, &dst.utmtx, joins), 0);
    ASSERT_EQ(list.list.size, 509);
    tree_test::expect_normal_form(list, n);

    std::vector<unsigned char> only_256(32, 0x00);
    only_256[31] = 0x80;
    std::vector<unsigned char> all_but_1(32, 0xFF);
    all_but_1[0] = 0xFE;
    std::vector<unsigned char> only_255(32, 0x00);
    only_255[31] = 0x40;
    struct Row {
      std::size_t record;
      unsigned nodeid1, nodeid2;
      double length;
      std::vector<unsigned char> partition;
    };
    const std::vector<Row> rows = {
        {0, 510, 256, 128.0, only_256},  // 0.5 + 127.5
        {1, 510, 509, 0.5, {}},
        {253, 258, 257, 0.5, {}},
        {254, 257, 1, 0.5, all_but_1},
        {255, 257, 2, 0.5, {}},
        {256, 258, 3, 1.0, {}},
        {508, 510, 255, 127.0, only_255},
    };
    for (const Row& r : rows) {
      SCOPED_TRACE("record " + std::to_string(r.record));
      EXPECT_EQ(list.brns[r.record].nodeid1, r.nodeid1);
      EXPECT_EQ(list.brns[r.record].nodeid2, r.nodeid2);
      EXPECT_EQ(list.brns[r.record].length, r.length);
      if (!r.partition.empty()) {
        EXPECT_EQ(list.partition(r.record), r.partition);
      }
    }
  }
}

}  // namespace
