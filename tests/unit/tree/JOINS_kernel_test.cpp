// The fast joins of upgma and njt against the pair-order loops, bit for bit:
// the same pair chosen at every join (the last minimum for UPGMA, the first
// for neighbor joining, ties included), the same lengths to the last bit, the
// same branch list and the same warnings, on random matrices with many equal
// entries, signed zeros, negative, saturated, infinite and NaN entries, and
// sizes on both sides of every lane and renumbering boundary.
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
using tree_test::Matrix;
using tree_test::warning;

constexpr double SAT = std::numeric_limits<double>::max();

double& at(std::vector<double>& d, std::size_t a, std::size_t b, std::size_t m) {
  return a < b ? d[pair_index(a, b, m)] : d[pair_index(b, a, m)];
}

template <class T>
void remove_at(std::vector<T>& v, std::size_t p) {
  v.erase(v.begin() + static_cast<std::ptrdiff_t>(p));
}

void remove_pairs_of(std::vector<double>& d, std::size_t sj, std::size_t m) {
  std::vector<double> kept;
  for (std::size_t i = 0, k = 0; i < m; ++i) {
    for (std::size_t j = i + 1; j < m; ++j, ++k) {
      if (i != sj && j != sj) kept.push_back(d[k]);
    }
  }
  d = kept;
}

void link(Btnode* parent, Btnode* left, Btnode* right) {
  parent->ptr_left = left;
  parent->ptr_right = right;
  left->ptr_top = parent;
  right->ptr_top = parent;
}

// The working copy with its warnings, as both builders make it.
std::vector<double> converted(const std::vector<double>& dst, const std::string& name,
                              std::string* messages) {
  std::vector<double> d;
  for (double value : dst) {
    if (value < 0.0) *messages += warning("\r " + name + ": negative distances are detected\n");
  }
  for (double value : dst) {
    if (value < 0.0) {
      *messages += warning("\r " + name + ": negative distance converted to zero\n");
      value = 0.0;
    } else if (value == SAT) {
      *messages += warning("\r " + name + ": some distances are too large and may cause overflow\n");
    }
    d.push_back(value);
  }
  return d;
}

// UPGMA in pair order on the compacted triangle.
std::string reference_upgma(const std::vector<double>& dst, unsigned n, BranchList* list) {
  std::string messages;
  std::vector<double> d = converted(dst, "upgma", &messages);
  std::vector<Btnode> nodes(2 * n - 1);
  nodes[0].nodeid = static_cast<std::uint16_t>(2 * n - 1);
  for (unsigned r = 1; r < 2 * n - 1; ++r) nodes[r].nodeid = static_cast<std::uint16_t>(r);
  std::vector<double> height(n, 0.0);
  std::vector<unsigned> size(n, 1);
  std::vector<unsigned> label(n);
  for (unsigned c = 0; c < n; ++c) label[c] = c;
  for (unsigned l = 0; l + 2 < n; ++l) {
    const std::size_t m = n - l;
    double smin = SAT;
    std::size_t si = m - 2, sj = m - 1;
    bool chosen = false;
    for (std::size_t i = 0, k = 0; i < m; ++i) {
      for (std::size_t j = i + 1; j < m; ++j, ++k) {
        if (d[k] <= smin) {
          smin = d[k];
          si = i;
          sj = j;
          chosen = true;
        }
      }
    }
    if (!chosen) smin = d[pair_index(si, sj, m)];
    Btnode* node = &nodes[n + 1 + l];
    link(node, &nodes[label[si] + 1], &nodes[label[sj] + 1]);
    node->ptr_left->length_top = smin / 2 - height[si];
    node->ptr_right->length_top = smin / 2 - height[sj];
    label[si] = n + l;
    remove_at(label, sj);
    height[si] = smin / 2;
    remove_at(height, sj);
    const double w1 = size[si], w2 = size[sj];
    for (std::size_t k = 0; k < m; ++k) {
      if (k == si || k == sj) continue;
      at(d, k, si, m) = (at(d, k, si, m) * w1 + at(d, k, sj, m) * w2) / (w1 + w2);
    }
    size[si] += size[sj];
    remove_at(size, sj);
    remove_pairs_of(d, sj, m);
  }
  link(&nodes[0], &nodes[label[0] + 1], &nodes[label[1] + 1]);
  nodes[0].ptr_left->length_top = d[0] / 2 - height[0];
  nodes[0].ptr_right->length_top = d[0] / 2 - height[1];
  EXPECT_EQ(node2brn(&list->list, &nodes[0], n, list->size_partition), 0);
  return messages;
}

// Neighbor joining in pair order on the compacted triangle.
std::string reference_njt(const std::vector<double>& dst, unsigned n, BranchList* list) {
  std::string messages;
  std::vector<double> d = converted(dst, "njt", &messages);
  std::vector<Btnode> nodes(2 * n - 1);
  nodes[0].nodeid = static_cast<std::uint16_t>(2 * n - 1);
  for (unsigned r = 1; r < 2 * n - 1; ++r) nodes[r].nodeid = static_cast<std::uint16_t>(r);
  std::vector<double> offset(n, 0.0);
  std::vector<unsigned> label(n);
  for (unsigned c = 0; c < n; ++c) label[c] = c;
  for (unsigned l = 0; l + 3 < n; ++l) {
    const std::size_t m = n - l;
    const double coef = static_cast<double>(m - 2);
    std::vector<double> sumr(m, 0.0);
    for (std::size_t i = 0, k = 0; i < m; ++i) {
      for (std::size_t j = i + 1; j < m; ++j, ++k) {
        sumr[j] += d[k];
        sumr[i] += d[k];
      }
    }
    for (double& s : sumr) s /= coef;
    double smin = SAT, li = 0.0, lj = 0.0;
    std::size_t si = 0, sj = 1;
    bool chosen = false;
    for (std::size_t i = 0, k = 0; i < m; ++i) {
      for (std::size_t j = i + 1; j < m; ++j, ++k) {
        const double sij = (d[k] - sumr[i]) - sumr[j];
        if (sij < smin) {
          smin = sij;
          si = i;
          sj = j;
          li = sij / 2 + sumr[i];
          lj = sij / 2 + sumr[j];
          chosen = true;
        }
      }
    }
    if (!chosen) {
      const double sij = (d[pair_index(si, sj, m)] - sumr[si]) - sumr[sj];
      li = sij / 2 + sumr[si];
      lj = sij / 2 + sumr[sj];
    }
    Btnode* node = &nodes[n + 1 + l];
    link(node, &nodes[label[si] + 1], &nodes[label[sj] + 1]);
    node->ptr_left->length_top = li - offset[si];
    node->ptr_right->length_top = lj - offset[sj];
    label[si] = n + l;
    remove_at(label, sj);
    offset[si] = (li + lj) / 2;
    remove_at(offset, sj);
    for (std::size_t k = 0; k < m; ++k) {
      if (k == si || k == sj) continue;
      at(d, k, si, m) = (at(d, k, si, m) + at(d, k, sj, m)) / 2;
    }
    remove_pairs_of(d, sj, m);
  }
  const double d01 = d[0], d02 = d[1], d12 = d[2];
  Btnode* inner = &nodes[2 * n - 2];
  link(inner, &nodes[label[0] + 1], &nodes[label[1] + 1]);
  inner->ptr_left->length_top = ((d02 + d01) - d12) / 2 - offset[0];
  inner->ptr_right->length_top = ((d12 + d01) - d02) / 2 - offset[1];
  link(&nodes[0], &nodes[label[2] + 1], inner);
  const double half = (((d02 + d12) - d01) / 2 - offset[2]) / 2;
  nodes[0].ptr_left->length_top = half;
  inner->length_top = half;
  EXPECT_EQ(node2brn(&list->list, &nodes[0], n, list->size_partition), 0);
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

enum Kind { FEW_VALUES, SIGNED_ZEROS, CONTINUOUS, SPECIAL, LINE };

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
  for (std::size_t k = 0; k < static_cast<std::size_t>(n) * (n - 1) / 2; ++k) {
    const unsigned pick = random() % 16;
    switch (kind) {
      case FEW_VALUES:  // equal distances everywhere: ties at every join
        d.push_back(0.25 * static_cast<double>(random() % 5));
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

class Joins : public testing::TestWithParam<Case> {};

TEST_P(Joins, SameChoicesAndBitsAsThePairOrderLoops) {
  const Case& c = GetParam();
  std::mt19937 random(static_cast<std::uint32_t>(c.kind) * 7919u + 1u);
  for (unsigned n : c.sizes) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE("n = " + std::to_string(n) + ", round " + std::to_string(round));
      Matrix dst(n, random_matrix(n, c.kind, random));
      const std::vector<double> before = dst.values;
      for (const bool nj : {false, true}) {
        SCOPED_TRACE(nj ? "njt" : "upgma");
        BranchList expected(n);
        const std::string messages = nj ? reference_njt(dst.values, n, &expected)
                                        : reference_upgma(dst.values, n, &expected);
        BranchList got(n);
        testing::internal::CaptureStderr();
        const int status = nj ? njt(&got.list, static_cast<std::uint16_t>(n), &dst.utmtx)
                              : upgma(&got.list, static_cast<std::uint16_t>(n), &dst.utmtx);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), messages);
        ASSERT_EQ(status, 0);
        expect_same_lists(expected, got);
        EXPECT_EQ(std::memcmp(before.data(), dst.values.data(), before.size() * sizeof(double)), 0);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    RandomMatrices, Joins,
    testing::Values(Case{"few_values", FEW_VALUES, {3, 4, 5, 6, 7, 8, 9, 13, 17, 33, 64, 65}},
                    Case{"signed_zeros", SIGNED_ZEROS, {3, 4, 5, 9, 16, 31}},
                    Case{"continuous", CONTINUOUS, {3, 4, 10, 50, 129, 256}},
                    Case{"special", SPECIAL, {3, 4, 6, 11, 40, 97}},
                    Case{"line", LINE, {5, 12, 60, 150, 256}}),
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
    for (const bool nj : {false, true}) {
      SCOPED_TRACE(nj ? "njt" : "upgma");
      Matrix dst(5, matrices[t]);
      BranchList expected(5);
      const std::string messages =
          nj ? reference_njt(dst.values, 5, &expected) : reference_upgma(dst.values, 5, &expected);
      BranchList got(5);
      testing::internal::CaptureStderr();
      ASSERT_EQ(nj ? njt(&got.list, 5, &dst.utmtx) : upgma(&got.list, 5, &dst.utmtx), 0);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), messages);
      expect_same_lists(expected, got);
    }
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
    const std::string messages = reference_upgma(dst.values, n, &expected);
    BranchList got(n);
    testing::internal::CaptureStderr();
    ASSERT_EQ(upgma(&got.list, static_cast<std::uint16_t>(n), &dst.utmtx), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), messages);
    expect_same_lists(expected, got);
  }
}

}  // namespace
