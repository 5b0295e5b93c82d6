// Fragment-data distances: the worked example with its G values, the cases
// without iteration, the order in which the data tests fire, the entry checks.
#include "distance/RESTFG.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "enzyme_data.hpp"
#include "records/MESSAGE.hpp"

namespace {

// The arguments are 2 * shared / (sum of both samples' fragments): 2 * 7 / (10 + 8) and 2 * 17 /
// (20 + 22). With F for that ratio, the expected G solves G^4 = F * (3 - 2G) only to about five
// decimals; the first lies some 2.4e-6 above the exact root. The tolerance of 5e-8 therefore pins
// the point where the iteration stops, not just the equation, and a changed stopping rule or
// starting value fails here.
TEST(Restfg, WorkedExampleFixedPoints) {
  unsigned number_values = 0;
  double G = 0.0;
  EXPECT_EQ(restfg_detail::fixed_point_G(14.0 / 18.0, &G, &number_values), 0);
  EXPECT_NEAR(G, 0.9581641, 5e-8);
  EXPECT_EQ(number_values, 11u);
  EXPECT_EQ(restfg_detail::fixed_point_G(34.0 / 42.0, &G, &number_values), 0);
  EXPECT_NEAR(G, 0.9648127, 5e-8);
}

TEST(Restfg, WorkedExampleDistances) {
  struct Row {
    const char* name;
    std::vector<std::uint16_t> weights;
    std::vector<double> distances;  // pairs (1,2), (1,3), (2,3); empty: not published
  };
  // One enzyme alone gives -(2 / r) * ln G: for A, 2 / 6 * 0.042736 = 0.014245. With both enzymes,
  // the value of pair (1,2) is their mean weighted by the fragments of the two samples, (18 *
  // 0.014245 + 42 * 0.017911) / 60 = 0.016811.
  const Row rows[] = {
      {"both enzymes", {1, 1}, {0.016811, 0.022203, 0.030612}},
      {"enzyme A alone", {1, 0}, {0.014245}},
      {"enzyme B alone", {0, 1}, {0.017911}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Enzyme_data data(worked_example(), row.weights);
    Matrix dst(3);
    testing::internal::CaptureStderr();
    ASSERT_EQ(restfg(&data.relist, 3, &data.wgt_re, &dst.utmtx), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Runs over the expected values, not the cells, so the rows for a single enzyme check pair
    // (1,2) only.
    for (std::size_t k = 0; k < row.distances.size(); ++k) {
      SCOPED_TRACE("pair index " + std::to_string(k));
      EXPECT_NEAR(dst[k], row.distances[k], 5e-7);
    }
  }
}

TEST(Restfg, PairsWithoutAnEstimateToAverage) {
  struct Row {
    const char* name;
    std::vector<Enzyme> enzymes;
    std::vector<std::uint16_t> weights;
    double distance;
  };
  // Identical patterns give exactly 0, hence the exact comparison below. In the second row the
  // other enzyme has a sample without fragments, which would end the run if it counted; weight 0
  // takes it out before the data tests. When no enzyme is left to average, the pair is saturated
  // and nothing is printed.
  const Row rows[] = {
      {"identical fragment patterns", {{6.0, {10, 10}, {10}}, {4.0, {3, 3}, {3}}}, {}, 0.0},
      {"uninformative enzyme of weight 0", {{6.0, {10, 10}, {10}}, {4.0, {0, 5}, {0}}}, {1, 0},
       0.0},
      {"every weight 0", {{6.0, {10, 8}, {7}}, {4.0, {20, 22}, {17}}}, {0, 0}, SATURATED},
      {"no enzyme", {}, {}, SATURATED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Enzyme_data data(row.enzymes, row.weights);
    // An empty list still needs an array pointer that isn't null, because restfg returns 3 for a
    // null one even when the size is 0.
    Redata empty_array[1];
    if (data.relist.size == 0) data.relist.data = empty_array;
    Matrix dst(2);
    testing::internal::CaptureStderr();
    ASSERT_EQ(restfg(&data.relist, 2, &data.wgt_re, &dst.utmtx), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(dst[0], row.distance);
  }
}

TEST(Restfg, OneSampleGivesAnEmptyMatrix) {
  Enzyme_data data({{6.0, {10}, {0}}});  // a pair-count block as storage gives it: never empty
  Matrix dst(1);
  EXPECT_EQ(restfg(&data.relist, 1, &data.wgt_re, &dst.utmtx), 0);
  EXPECT_EQ(dst[0], -1.0);  // the spare cell past the empty matrix
}

TEST(Restfg, DataTestsEndTheRunInTheirOrder) {
  const std::string more_shared =
      run_time_error_text("\r restfg: the number of shared fragments > the number of fragments\n");
  const std::string no_fragment = run_time_error_text("\r restfg: no fragment in a sample\n");
  const std::string no_shared = run_time_error_text("\r restfg: no shared fragment\n");
  // A passes every data test for all three pairs, so in the rows that start with it the second
  // enzyme decides the message.
  const Enzyme A = {6.0, {10, 8, 9}, {7, 6, 5}};
  struct Row {
    const char* name;
    std::vector<Enzyme> enzymes;
    std::string message;
  };
  // Most rows break two rules at once, so the message shows which test came first. In "first
  // offending pair decides", pair (1,3) shares nothing and pair (2,3) shares 10 of at most 9; the
  // run ends at (1,3), before the impossible count is reached.
  const Row rows[] = {
      {"shared > fragments of the first sample", {A, {4.0, {5, 9, 9}, {6, 5, 5}}}, more_shared},
      {"shared > fragments of the second sample", {A, {4.0, {9, 5, 9}, {6, 5, 5}}}, more_shared},
      {"shared tested before an empty sample", {A, {4.0, {0, 9, 9}, {1, 0, 5}}}, more_shared},
      {"no fragment in a sample", {A, {4.0, {9, 0, 9}, {0, 5, 0}}}, no_fragment},
      {"no fragment tested before no shared", {A, {4.0, {0, 9, 9}, {0, 0, 5}}}, no_fragment},
      {"no shared fragment, however informative A is", {A, {4.0, {9, 9, 9}, {0, 5, 5}}},
       no_shared},
      {"first offending pair decides", {A, {4.0, {9, 9, 9}, {5, 0, 10}}}, no_shared},
      {"first offending enzyme decides", {{6.0, {9, 9, 9}, {0, 5, 5}}, {4.0, {0, 9, 9}, {0, 5, 5}}},
       no_shared},
      {"r value 0", {A, {0.0, {9, 9, 9}, {5, 5, 5}}}, run_time_error_text("=r restfg: negative r value\n")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Enzyme_data data(row.enzymes);
    Matrix dst(3);
    testing::internal::CaptureStderr();
    // The end of the run comes back as a status, so the process goes on and the next row can be
    // tested.
    EXPECT_EQ(restfg(&data.relist, 3, &data.wgt_re, &dst.utmtx), RUN_ENDS);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.message);
  }
}

TEST(Restfg, EntryChecksInOrder) {
  struct Row {
    const char* name;
    std::uint16_t n;
    int status;
    std::string message;  // exactly this, or a File/Line error when empty
    // The matrix pointer is passed by reference so that a row can clear the argument itself. A
    // null spoil stands for a missing enzyme list.
    void (*spoil)(Enzyme_data&, Utmtx*&);
  };
  const std::string file_line;  // empty: a File/Line error of the module
  // The first row also clears the enzyme array, which alone would give 3, so its status 1 shows
  // that the sample number is checked before it. The missing counts belong to the second enzyme,
  // index 1, so a check of the first enzyme only would not pass.
  const Row rows[] = {
      {"no sample", 0, 1, run_time_error_text("\r restfg: no samples\n"),
       [](Enzyme_data& d, Utmtx*&) { d.relist.data = nullptr; }},
      {"no enzyme list", 2, 2, file_line, nullptr},
      {"no enzyme array", 2, 3, file_line, [](Enzyme_data& d, Utmtx*&) { d.relist.data = nullptr; }},
      {"no enzyme array, also without enzymes", 2, 3, file_line, [](Enzyme_data& d, Utmtx*&) {
         d.relist.size = 0;
         d.relist.data = nullptr;
       }},
      {"no sample counts of enzyme 1", 2, 4, file_line,
       [](Enzyme_data& d, Utmtx*&) { d.relist.data[1].fragment = nullptr; }},
      {"no pair counts of enzyme 1", 2, 5, file_line,
       [](Enzyme_data& d, Utmtx*&) { d.relist.data[1].shared_fragment = nullptr; }},
      {"no distance matrix", 2, 6, file_line, [](Enzyme_data&, Utmtx*& m) { m = nullptr; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Built anew for each row, so what one row spoils does not reach the next.
    Enzyme_data data({{6.0, {10, 8}, {7}}, {4.0, {20, 22}, {17}}});
    Matrix dst(2);
    Utmtx* dst_arg = &dst.utmtx;
    const Relist* list = &data.relist;
    if (row.spoil == nullptr) {
      list = nullptr;
    } else {
      row.spoil(data, dst_arg);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(restfg(list, row.n, &data.wgt_re, dst_arg), row.status);
    const std::string message = testing::internal::GetCapturedStderr();
    if (row.message.empty()) {
      EXPECT_TRUE(is_file_line(message, "RESTFG")) << message;
    } else {
      EXPECT_EQ(message, row.message);
    }
    // The only cell still has its initial value: no distance is stored before a check fails.
    EXPECT_EQ(dst[0], -1.0);
  }
}

TEST(RestfgDeathTest, MatrixShapeIsAsserted) {
  Enzyme_data data(worked_example());
  // The matrix for two samples has 1 cell where three samples need 3, and its sample number is
  // wrong too, so the first message also shows that the cell count is asserted first.
  Matrix two(2), three(3);
  EXPECT_DEATH(restfg(&data.relist, 3, &data.wgt_re, &two.utmtx),
               "^Assertion failed: dst->size == number_comparisons, file RESTFG\\.cpp, line [0-9]+\n$");
  // The cell count stays right at 3, so the run gets past the first assertion and stops at the
  // second.
  three.utmtx.size_vector = 2;
  EXPECT_DEATH(restfg(&data.relist, 3, &data.wgt_re, &three.utmtx),
               "^Assertion failed: dst->size_vector == number_samples, file RESTFG\\.cpp, line [0-9]+\n$");
}

}  // namespace
