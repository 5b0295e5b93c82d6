// The fast joins of upgma and njt on the square matrix against their
// pair-order loops on the compacted triangle, bit for bit: the same pair
// chosen at every join (the last minimum for UPGMA, the first for neighbor
// joining, ties included), the same lengths to the last bit, the same branch
// list and the same warnings, on random matrices with many equal entries,
// signed zeros, negative, saturated, infinite and NaN entries, and sizes on
// both sides of every lane, chunk and renumbering boundary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tree/NJT.hpp"
#include "tree/NODE2BRN.hpp"
#include "tree/UPGMA.hpp"
#include "tree_support.hpp"

namespace {

using tree_test::BranchList;
using tree_test::Builder;
using tree_test::Matrix;

constexpr double SAT = std::numeric_limits<double>::max();

// Builds the tree of dst on the given route into list; returns the messages.
std::string build(const Builder& builder, Matrix& dst, unsigned n, clusters::Joins joins,
                  BranchList* list) {
  testing::internal::CaptureStderr();
  const int status = builder.build(&list->list, static_cast<std::uint16_t>(n), &dst.utmtx, joins);
  std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0);
  return messages;
}

// Everything the tree files and the comparison read, lengths as bits.
void expect_same_lists(const BranchList& expected, const BranchList& got) {
  ASSERT_EQ(got.list.size, expected.list.size);
  for (std::size_t b = 0; b < expected.brns.size(); ++b) {
    SCOPED_TRACE("branch record " + std::to_string(b));
    EXPECT_EQ(got.brns[b].nodeid1, expected.brns[b].nodeid1);
    EXPECT_EQ(got.brns[b].nodeid2, expected.brns[b].nodeid2);
    EXPECT_EQ(std::memcmp(&got.brns[b].length, &expected.brns[b].length, sizeof(double)), 0)
        << got.brns[b].length << " against " << expected.brns[b].length;
    EXPECT_EQ(got.brns[b].bootstrap, 0);
    EXPECT_EQ(got.partition(b), expected.partition(b));
  }
}

enum Kind { FEW_VALUES, SIGNED_ZEROS, CONTINUOUS, SPECIAL, LINE, MODULAR, INTEGERS };

// A random distance matrix of n samples in pair order.
std::vector<double> random_matrix(unsigned n, Kind kind, std::mt19937& random) {
  std::vector<double> d;
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  if (kind == LINE) {
    // Samples at few points of a line: many rows share their closest column,
    // clusters merge at equal heights, and identical samples sit at 0.
    std::vector<double> x(n);
    for (double& v : x) v = 0.125 * static_cast<double>(random() % 24);
    for (unsigned i = 0; i < n; ++i) {
      for (unsigned j = i + 1; j < n; ++j) d.push_back(std::fabs(x[i] - x[j]));
    }
    return d;
  }
  if (kind == MODULAR) {
    // 31 values in a pattern that repeats along the rows: many equal row sums
    // and criteria, and rows that the bounds pass over.
    for (unsigned i = 0; i < n; ++i) {
      for (unsigned j = i + 1; j < n; ++j) d.push_back(0.01 * ((i * 7 + j * 13) % 31 + 1));
    }
    return d;
  }
  for (std::size_t k = 0; k < static_cast<std::size_t>(n) * (n - 1) / 2; ++k) {
    const unsigned pick = random() % 16;
    switch (kind) {
      case FEW_VALUES:  // equal distances everywhere: ties at every join
        d.push_back(0.25 * static_cast<double>(random() % 5));
        break;
      case INTEGERS:  // whole numbers 1 to 4: equal row sums and criteria in every join
        d.push_back(static_cast<double>(1 + random() % 4));
        break;
      case SIGNED_ZEROS:
        d.push_back(pick < 5 ? -0.0 : pick < 10 ? 0.0 : 0.125 * static_cast<double>(pick % 3));
        break;
      case CONTINUOUS:
        d.push_back(uniform(random));
        break;
      case SPECIAL:
        d.push_back(pick == 0   ? SAT
                    : pick == 1 ? -uniform(random)
                    : pick == 2 ? std::numeric_limits<double>::infinity()
                                : 0.5 * static_cast<double>(random() % 3));
        break;
      case LINE:
      case MODULAR:
        break;
    }
  }
  return d;
}

struct Case {
  const char* name;
  Kind kind;
  std::vector<unsigned> sizes;
};

// The case's name stands for it in the test's name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The square matrix's tree against the triangle's, record for record, and
// the same messages; dst is left as it was.
void expect_same_on_both_routes(Matrix& dst, unsigned n) {
  const std::vector<double> before = dst.values;
  for (const Builder& builder : tree_test::BUILDERS) {
    SCOPED_TRACE(builder.name);
    BranchList expected(n);
    const std::string messages = build(builder, dst, n, clusters::Joins::TRIANGLE, &expected);
    BranchList got(n);
    EXPECT_EQ(build(builder, dst, n, clusters::Joins::SQUARE, &got), messages);
    expect_same_lists(expected, got);
    tree_test::expect_normal_form(got, n);
    EXPECT_EQ(std::memcmp(before.data(), dst.values.data(), before.size() * sizeof(double)), 0);
  }
}

class Joins : public testing::TestWithParam<Case> {};

TEST_P(Joins, SameChoicesAndBitsAsThePairOrderLoops) {
  const Case& c = GetParam();
  std::mt19937 random(static_cast<std::uint32_t>(c.kind) * 7919u + 1u);
  for (unsigned n : c.sizes) {
    for (int round = 0; round < (c.kind == MODULAR ? 1 : 3); ++round) {
      SCOPED_TRACE("n = " + std::to_string(n) + ", round " + std::to_string(round));
      Matrix dst(n, random_matrix(n, c.kind, random));
      expect_same_on_both_routes(dst, n);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    RandomMatrices, Joins,
    testing::Values(Case{"few_values", FEW_VALUES, {3, 4, 5, 6, 7, 8, 9, 13, 17, 33, 64, 65}},
                    Case{"signed_zeros", SIGNED_ZEROS, {3, 4, 5, 9, 16, 31}},
                    Case{"continuous", CONTINUOUS, {3, 4, 10, 50, 129, 256}},
                    Case{"special", SPECIAL, {3, 4, 6, 11, 40, 97}},
                    Case{"line", LINE, {5, 12, 60, 150, 256}},
                    Case{"modular", MODULAR, {17, 33, 256}},
                    // Sizes on both sides of the blocks of eight rows whose
                    // sums neighbor joining keeps from join to join.
                    Case{"integers", INTEGERS, {7, 8, 9, 15, 16, 17, 24, 25, 63, 64, 65, 200, 256}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// No pair below the start value of the search: the fall-back pair of each
// builder (the last pair for UPGMA, the first for neighbor joining), and NaN
// entries, which no search takes.
TEST(JoinsFallBack, InfiniteAndNaNEntries) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::vector<double>> matrices = {
      std::vector<double>(10, inf),
      std::vector<double>(10, nan),
      {1.0, nan, 2.0, nan, 3.0, 1.0, nan, 0.5, nan, 2.0},
  };
  for (std::size_t t = 0; t < matrices.size(); ++t) {
    SCOPED_TRACE("matrix " + std::to_string(t));
    Matrix dst(5, matrices[t]);
    expect_same_on_both_routes(dst, 5);
  }
}

// UPGMA keeps each row's closest column from join to join. Each of these
// matrices of 12 samples (so that the first joins renumber nothing) makes
// the second join depend on how the first one changed another row's closest
// column: every distance is 20 but the few given.
TEST(JoinsKeptRowMinima, RowsWhoseClosestClusterIsJoined) {
  struct Entry {
    unsigned i;
    unsigned j;
    double d;
  };
  struct Row {
    const char* name;
    std::vector<Entry> entries;
  };
  const Row rows[] = {
      // (0,2) first; row 1's closest was 2, the next join is (1,3).
      {"row between the pair", {{0, 2, 1.0}, {1, 2, 2.0}, {1, 3, 5.0}}},
      // (1,3) first; row 0's closest was 3, the next join is (0,5).
      {"row before the pair, closest to the one that goes", {{1, 3, 1.0}, {0, 3, 2.0}, {0, 5, 5.0}}},
      // (1,2) first; row 0's closest was 1, the average takes it to 11.
      {"row before the pair, closest to the new cluster", {{1, 2, 1.0}, {0, 1, 2.0}, {0, 5, 5.0}}},
      // (2,3) first; the new cluster 2 at 5 becomes row 0's closest.
      {"row before the pair, made closer", {{2, 3, 1.0}, {0, 2, 5.0}, {0, 3, 5.0}, {0, 7, 6.0}}},
      // (3,4) first; row 0's old closest 1 ties with the new cluster 3,
      // which comes later in pair order and wins.
      {"tie with the new cluster", {{3, 4, 1.0}, {0, 1, 3.0}, {0, 3, 3.0}, {0, 4, 3.0}}},
      // (5,9) first; row 7's closest was 9 and row 2's was 5.
      {"rows on both sides", {{5, 9, 1.0}, {7, 9, 2.0}, {2, 5, 2.5}, {7, 11, 4.0}, {2, 10, 4.5}}},
      // (3,4), then (3,5): the weighted average (2m + m)/3 of row 0 rounds
      // below m, so the new cluster 3 becomes row 0's closest, ahead of 7.
      {"average rounded below the old closest",
       {{3, 4, 0.5}, {3, 5, 0.75}, {4, 5, 0.75}, {0, 3, 1.3359719}, {0, 4, 1.3359719},
        {0, 5, 1.3359719}, {0, 7, 1.3359719}}},
      // The same with a = m + one unit: (2a + a)/3 rounds to m, a tie with
      // row 0's old closest 1 that the new cluster 3 wins, being later.
      {"average rounded onto the old closest",
       {{3, 4, 0.5}, {3, 5, 0.75}, {4, 5, 0.75}, {0, 1, 1.361365125},
        {0, 3, 1.3613651250000003}, {0, 4, 1.3613651250000003}, {0, 5, 1.3613651250000003}}},
  };
  const unsigned n = 12;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<double> values(n * (n - 1) / 2, 20.0);
    for (const Entry& e : row.entries) values[pair_index(e.i, e.j, n)] = e.d;
    Matrix dst(n, values);
    BranchList expected(n);
    const std::string messages = build(tree_test::BUILDERS[0], dst, n, clusters::Joins::TRIANGLE, &expected);
    BranchList got(n);
    EXPECT_EQ(build(tree_test::BUILDERS[0], dst, n, clusters::Joins::SQUARE, &got), messages);
    expect_same_lists(expected, got);
  }
}

}  // namespace
