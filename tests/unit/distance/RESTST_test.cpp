// Site-data distances: the worked example number for number, the branches of
// the estimate (start enzyme, floor, saturation, no shared site), the entry checks
// and the ends of the program with their messages.
#include "distance/RESTST.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "distance/POWLOG.hpp"
#include "enzyme_data.hpp"
#include "records/MESSAGE.hpp"

namespace {

using restst_detail::estimate_pair;
using restst_detail::Pair_estimate;

// run_time_error_text puts its header in front and one more newline behind, so the expected text
// ends in two newlines. The captured stream is compared whole, so both must be there.
const std::string OVERFLOW_ERROR = run_time_error_text("\r restst: floating point overflow\n");

// The matrix is filled once by restst, then each pair is estimated again through estimate_pair,
// which also exposes the start value and the number of updates that the matrices do not hold.
TEST(Restst, WorkedExampleNumberForNumber) {
  struct Row {
    unsigned i, j;
    double start;
    unsigned updates;
    double distance, stderror;
  };
  // The start values follow from enzyme A alone. Pair (0,1) has 10 and 8 sites and shares 7, so
  // the start is 1 - (2*7/18)^(1/6) = 1 - 0.9589793 = 0.0410207.
  const Row rows[] = {
      {0, 1, 0.0410207, 4, 0.049172, 0.015746},
      {0, 2, 0.0737293, 5, 0.066546, 0.019671},
      {1, 2, 0.0846402, 3, 0.090299, 0.024546},
  };
  Enzyme_data data(worked_example());
  Matrix dst(3), stddst(3);
  testing::internal::CaptureStderr();
  ASSERT_EQ(restst(&data.relist, 3, &data.wgt_re, &dst.utmtx, &stddst.utmtx), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  for (const Row& row : rows) {
    SCOPED_TRACE("pair (" + std::to_string(row.i + 1) + "," + std::to_string(row.j + 1) + ")");
    const Pair_estimate e = estimate_pair(&data.relist, 3, &data.wgt_re, row.i, row.j, TRUE);
    EXPECT_EQ(e.start_enzyme, 0);
    // The tolerances are half a unit of the last digit given in the table: 5e-8 for the seven
    // decimals of the start, 5e-7 for the six decimals of the distance and its standard error.
    EXPECT_NEAR(e.start, row.start, 5e-8);
    EXPECT_EQ(e.updates, row.updates);
    EXPECT_NEAR(e.distance, row.distance, 5e-7);
    EXPECT_NEAR(e.stderror, row.stderror, 5e-7);
    const std::size_t k = pair_index(row.i, row.j, 3);
    // No tolerance here: restst has to store the very doubles that estimate_pair returns, so any
    // change of arithmetic in just one of the two ways shows up.
    EXPECT_EQ(dst[k], e.distance);
    EXPECT_EQ(stddst[k], e.stderror);
  }
}

TEST(Restst, WorkedExampleWithWeightsTwoAndZero) {
  // With B at weight 0 these follow from A's start values by d = -0.75 * ln(1 - P/0.75). For the
  // first pair P = 0.0410207 gives -0.75 * ln(0.945306) = 0.042185.
  const double distances[] = {0.042185, 0.077610, 0.089809};
  Enzyme_data data(worked_example(), {2, 0});
  Matrix dst(3);
  ASSERT_EQ(restst(&data.relist, 3, &data.wgt_re, &dst.utmtx, nullptr), 0);
  for (unsigned k = 0; k < 3; ++k) {
    SCOPED_TRACE("pair index " + std::to_string(k));
    EXPECT_NEAR(dst[k], distances[k], 5e-7);
  }
  // With A alone the start value is already the fixed point.
  const Pair_estimate e = estimate_pair(&data.relist, 3, &data.wgt_re, 0, 1, FALSE);
  // One update is still counted, because a pass has to run before the estimate can be seen not to
  // move.
  EXPECT_EQ(e.updates, 1u);
  EXPECT_EQ(e.start, 1.0 - powlog_pow(14.0 / 18.0, 1.0 / 6.0));
}

// Two ways of writing the same data must give the same numbers: an enzyme of
// weight 0 is as good as absent, even when its counts would end the run, and
// a start enzyme without a site in the pair hands the start on to the next one.
TEST(Restst, EnzymesThatCountForNothing) {
  // A and B carry the counts of pair (0,1) of the worked example, cut down to two samples.
  const Enzyme A = {6.0, {10, 8}, {7}};
  const Enzyme B = {4.0, {20, 22}, {17}};
  const Enzyme no_site = {5.0, {0, 0}, {0}};
  // Nine shared sites out of three would end the run at any weight above 0, so the rows using this
  // enzyme give it weight 0.
  const Enzyme too_many_shared = {5.0, {3, 3}, {9}};
  const Enzyme none_shared = {5.0, {9, 9}, {0}};
  struct Row {
    const char* name;
    std::vector<Enzyme> enzymes;
    // An empty list gives each enzyme weight 1, as Enzyme_data fills it in.
    std::vector<std::uint16_t> weights;
    std::vector<Enzyme> reference;
    // The index counts positions in the full list, including enzymes that add nothing. That is why
    // it is 1 in the first row although A stands at 0 in the reference list.
    int start_enzyme;
  };
  const Row rows[] = {
      {"weight 0 ahead of the start enzyme", {too_many_shared, A, B}, {0, 1, 1}, {A, B}, 1},
      {"weight 0 behind it", {A, none_shared, B}, {1, 0, 1}, {A, B}, 0},
      {"weight 0 on B", {A, B}, {1, 0}, {A}, 0},
      {"no site in the pair at the start", {no_site, A, B}, {}, {A, B}, 1},
      {"no site in the pair later on", {A, no_site, B}, {}, {A, B}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Enzyme_data data(row.enzymes, row.weights);
    Enzyme_data reference(row.reference);
    Matrix dst(2), stddst(2), ref_dst(2), ref_stddst(2);
    testing::internal::CaptureStderr();
    ASSERT_EQ(restst(&data.relist, 2, &data.wgt_re, &dst.utmtx, &stddst.utmtx), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(restst(&reference.relist, 2, &reference.wgt_re, &ref_dst.utmtx, &ref_stddst.utmtx), 0);
    // Exact equality is meant: an enzyme that counts for nothing must not even change the rounding
    // of the sums.
    EXPECT_EQ(dst[0], ref_dst[0]);
    EXPECT_EQ(stddst[0], ref_stddst[0]);
    EXPECT_EQ(estimate_pair(&data.relist, 2, &data.wgt_re, 0, 1, TRUE).start_enzyme,
              row.start_enzyme);
  }
}

TEST(Restst, WeightCountsTheEnzymeAsThatManyCopies) {
  const Enzyme A = {6.0, {10, 8}, {7}};
  const Enzyme B = {4.0, {20, 22}, {17}};
  Enzyme_data weighted({A, B}, {3, 1});
  Enzyme_data copies({A, A, A, B});
  Matrix dst(2), stddst(2), copies_dst(2), copies_stddst(2);
  ASSERT_EQ(restst(&weighted.relist, 2, &weighted.wgt_re, &dst.utmtx, &stddst.utmtx), 0);
  ASSERT_EQ(restst(&copies.relist, 2, &copies.wgt_re, &copies_dst.utmtx, &copies_stddst.utmtx), 0);
  // The comparison is relative and not exact, because multiplying a term by 3 and adding it three
  // times may round differently.
  EXPECT_NEAR(dst[0], copies_dst[0], 1e-12 * copies_dst[0]);
  EXPECT_NEAR(stddst[0], copies_stddst[0], 1e-12 * copies_stddst[0]);
  // Without this check the test would also pass if extra copies of A had no effect at all.
  // 0.049172 is the distance for the same counts at weights 1 and 1, while A alone gives 0.042185,
  // so weight 3 on A must move the result.
  EXPECT_GT(std::fabs(dst[0] - 0.049172), 1e-3);  // differs from weights 1 and 1
}

// The standard error keeps the power of each distinct r for the pair: with
// repeated r values among more distinct ones than it keeps, interleaved, with
// an enzyme of weight 0 and one without a site in the pair, it is bit for bit
// the information sum over the enzymes one by one.
TEST(Restst, StandardErrorIsTheSumOverEveryEnzymeWithManyDistinctR) {
  // Nineteen values, thirteen of them distinct: 6 occurs five times and 4 three times, with other
  // values in between, so a stored power has to be found again after others have come in.
  const double r_values[] = {6, 4, 6, 5, 4, 8, 6, 3.5, 10, 4.5, 12, 6, 7, 9, 11, 5.5, 4, 13, 6};
  std::vector<Enzyme> enzymes;
  std::vector<std::uint16_t> weights;
  for (std::size_t k = 0; k < std::size(r_values); ++k) {
    const auto m = static_cast<std::uint16_t>(8 + k % 5);
    // The shared count stays one to three below the smaller sample count m, so no enzyme trips the
    // check on shared sites. For k = 7, m is 10, the second sample has 11 and 8 are shared.
    const auto shared = static_cast<std::uint16_t>(m - 1 - k % 3);
    enzymes.push_back({r_values[k], {m, static_cast<std::uint16_t>(m + 1)}, {shared}});
    // Enzyme 4 gets weight 0 but has r = 4, which enzymes 1 and 16 also use with weights 2 and 1.
    // Skipping it must therefore not disturb the power kept for that r.
    weights.push_back(static_cast<std::uint16_t>(k == 4 ? 0 : 1 + k % 2));
  }
  enzymes[9].fragment = {0, 0};  // no site in the pair: adds nothing
  enzymes[9].shared = {0};
  Enzyme_data data(enzymes, weights);
  Matrix dst(2), stddst(2);
  ASSERT_EQ(restst(&data.relist, 2, &data.wgt_re, &dst.utmtx, &stddst.utmtx), 0);
  const Pair_estimate e = estimate_pair(&data.relist, 2, &data.wgt_re, 0, 1, TRUE);
  // At P = 0 each S would be 1 and the factor 1 - S below would divide by zero.
  ASSERT_GT(e.P, 0.0);
  double invar = 0.0;
  for (std::size_t k = 0; k < enzymes.size(); ++k) {
    const unsigned sites = enzymes[k].fragment[0] + enzymes[k].fragment[1];
    if (weights[k] == 0 || sites == 0) continue;
    const double r = enzymes[k].r;
    const double S = powlog_pow(1.0 - e.P, r);
    // Keep the grouping of the factors and the order of the enzymes. Floating point products and
    // sums depend on both, and the result is compared bit for bit.
    invar += static_cast<double>(sites) * (static_cast<double>(weights[k]) * r * r) * S /
             ((2.0 - S) * (1.0 - S));
  }
  // The sum above is information about S = (1-P)^r with the common factor 1/(1-P)^2 left out.
  // Dividing by complement squared puts it back and gives the information about P; multiplying by
  // jukes squared turns that into information about the distance, since dd/dP = 1/(1 - P/0.75).
  const double jukes = 1.0 - e.P / 0.75;
  const double complement = 1.0 - e.P;
  invar = invar * (jukes * jukes) / (complement * complement);
  EXPECT_EQ(stddst[0], std::sqrt(1.0 / invar));
  EXPECT_EQ(e.stderror, stddst[0]);
}

// The branches that decide what a pair gets, with and without standard errors:
// only the distance run (standard errors wanted) says anything about a pair.
TEST(Restst, BranchesOfOnePair) {
  // The message numbers samples from 1, so the pair with indices 0 and 1 appears as samples 1 and
  // 2.
  const std::string no_site_warning =
      "\n Run-Time Warning: \r restst: samples 1 and 2 share no restriction site; the distance "
      "cannot be estimated\n\n";
  struct Row {
    const char* name;
    std::vector<Enzyme> enzymes;
    std::vector<std::uint16_t> weights;
    double distance, stderror;
    std::string message;  // with standard errors
  };
  // With one enzyme of r = 1 the estimate is P = 1 - 2*shared/sum. Counts 10, 10, 2 give P = 0.8
  // and 4, 4, 1 give exactly 0.75, so 1 - P/0.75 is negative or zero and has no finite logarithm.
  // The remaining saturated rows have no shared site in an enzyme that counts.
  const Row rows[] = {
      {"identical samples", {{6.0, {10, 10}, {10}}, {4.0, {3, 3}, {3}}}, {}, 0.0, 0.0, ""},
      {"settles above 0.75", {{1.0, {10, 10}, {2}}}, {}, SATURATED, SATURATED, OVERFLOW_ERROR},
      {"settles at 0.75 exactly", {{1.0, {4, 4}, {1}}}, {}, SATURATED, SATURATED, OVERFLOW_ERROR},
      {"no site in any enzyme", {{6.0, {0, 0}, {0}}, {4.0, {0, 0}, {0}}}, {}, SATURATED,
       SATURATED, no_site_warning},
      {"sites only in an enzyme of weight 0", {{6.0, {10, 8}, {7}}, {4.0, {0, 0}, {0}}}, {0, 1},
       SATURATED, SATURATED, no_site_warning},
      {"no weighted enzyme at all", {{6.0, {10, 8}, {7}}}, {0}, SATURATED, SATURATED,
       no_site_warning},
      {"sites in both samples, none shared", {{6.0, {10, 8}, {0}}, {4.0, {3, 5}, {0}}}, {},
       SATURATED, SATURATED, no_site_warning},
      {"one sample without a site", {{6.0, {10, 0}, {0}}, {4.0, {0, 0}, {0}}}, {}, SATURATED,
       SATURATED, no_site_warning},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Enzyme_data data(row.enzymes, row.weights);
    Matrix dst(2), stddst(2);
    testing::internal::CaptureStderr();
    ASSERT_EQ(restst(&data.relist, 2, &data.wgt_re, &dst.utmtx, &stddst.utmtx), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.message);
    EXPECT_EQ(dst[0], row.distance);
    EXPECT_EQ(stddst[0], row.stderror);

    // A fresh matrix, still at its preset, so that values left by the first run cannot satisfy the
    // check. Without a matrix for standard errors the distance must be the same but the stream
    // stays empty.
    Matrix bootstrap_dst(2);
    testing::internal::CaptureStderr();
    ASSERT_EQ(restst(&data.relist, 2, &data.wgt_re, &bootstrap_dst.utmtx, nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(bootstrap_dst[0], row.distance);
  }
}

TEST(Restst, IdenticalSamplesStartAtTheFloorAndStopAtZero) {
  Enzyme_data data({{6.0, {10, 10}, {10}}, {4.0, {3, 3}, {3}}});
  const Pair_estimate e = estimate_pair(&data.relist, 2, &data.wgt_re, 0, 1, TRUE);
  // 2*10/20 is 1, so the plain formula would start at 0; the start is raised to 2^-51 instead,
  // about 4.4e-16. That is large enough for 1 - start to differ from 1 in a double.
  EXPECT_EQ(e.start, 0x1p-51);
  EXPECT_EQ(e.P, 0.0);
  EXPECT_EQ(e.updates, 1u);
}

// The start value comes from the first weighted enzyme of which the pair
// shares a site; the enzymes before it still count in every pass.
TEST(Restst, StartEnzymeIsTheFirstWithASharedSite) {
  // Both kinds have sites but share none: one has sites in both samples, the other in the first
  // sample only. Neither can give a start value, because the shared proportion is 0.
  const Enzyme none_shared = {6.0, {10, 8}, {0}};
  const Enzyme one_sided = {5.0, {12, 0}, {0}};
  const Enzyme A = {6.0, {10, 8}, {7}};
  const Enzyme B = {4.0, {20, 22}, {17}};
  struct Row {
    const char* name;
    std::vector<Enzyme> enzymes;
    std::vector<std::uint16_t> weights;
    int start_enzyme;
  };
  const Row rows[] = {
      {"first enzyme shares none", {none_shared, A, B}, {}, 1},
      {"sites in one sample only", {one_sided, B, A}, {}, 1},
      {"two without a shared site", {none_shared, one_sided, B}, {}, 2},
      {"the first sharing one has weight 0", {A, none_shared, B}, {0, 1, 1}, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Enzyme_data data(row.enzymes, row.weights);
    Matrix dst(2), stddst(2);
    testing::internal::CaptureStderr();
    ASSERT_EQ(restst(&data.relist, 2, &data.wgt_re, &dst.utmtx, &stddst.utmtx), 0);
    // One shared site in any weighted enzyme is enough for an estimate, so the warning about a
    // pair without shared sites must not appear.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const Pair_estimate e = estimate_pair(&data.relist, 2, &data.wgt_re, 0, 1, TRUE);
    // This has to stop the test on a mismatch, because the index picks the enzyme from which the
    // expected start is computed.
    ASSERT_EQ(e.start_enzyme, row.start_enzyme);
    const Enzyme& s = row.enzymes[static_cast<std::size_t>(row.start_enzyme)];
    EXPECT_EQ(e.start, 1.0 - powlog_pow(2.0 * s.shared[0] / (s.fragment[0] + s.fragment[1]),
                                        1.0 / s.r));
    // The enzymes without a shared site pull the distance up.
    EXPECT_TRUE(e.distance > 0.05 && e.distance < 1.0) << e.distance;
    EXPECT_EQ(dst[0], e.distance);
    EXPECT_EQ(stddst[0], e.stderror);
  }
}

TEST(Restst, AnRValueTooLargeToSquareGivesNoNaN) {
  // r * r overflows in the information sum while S underflows to 0.
  Enzyme_data data({{1e200, {10, 10}, {1}}});
  // Infinity times zero is NaN, and that would spread through the whole sum into the standard
  // error.
  Matrix dst(2), stddst(2);
  testing::internal::CaptureStderr();
  ASSERT_EQ(restst(&data.relist, 2, &data.wgt_re, &dst.utmtx, &stddst.utmtx), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), OVERFLOW_ERROR);
  // The distance only has to be a number here, while the standard error is pinned to SATURATED. A
  // NaN would fail that second check too, as it compares unequal to everything.
  EXPECT_FALSE(std::isnan(dst[0]));
  EXPECT_EQ(stddst[0], SATURATED);
}

// The status tells which check stopped the call. Rows that break two things fix the order: with
// one sample and no enzyme array the result is 1 and not 4.
TEST(Restst, EntryChecksInOrder) {
  struct Row {
    const char* name;
    std::uint16_t n;
    int status;
    std::string message;  // exactly this, or a File/Line error when empty
    // Takes the matrix pointer by reference so that a row can replace it by null. A null function
    // stands for a call without an enzyme list, which no change to the records can express.
    void (*spoil)(Enzyme_data&, Utmtx*&);
  };
  const std::string less_than_two = run_time_error_text("\r restst: less than two samples\n");
  const std::string file_line;  // empty: a File/Line error of the module
  const Row rows[] = {
      {"no sample", 0, 1, less_than_two, [](Enzyme_data&, Utmtx*&) {}},
      {"one sample", 1, 1, less_than_two, [](Enzyme_data& d, Utmtx*&) { d.relist.data = nullptr; }},
      {"no enzyme list", 2, 3, file_line, nullptr},
      {"no enzyme array", 2, 4, file_line, [](Enzyme_data& d, Utmtx*&) { d.relist.data = nullptr; }},
      {"no sample counts of enzyme 1", 2, 5, file_line,
       [](Enzyme_data& d, Utmtx*&) { d.relist.data[1].fragment = nullptr; }},
      {"no pair counts of enzyme 1", 2, 6, file_line,
       [](Enzyme_data& d, Utmtx*&) { d.relist.data[1].shared_fragment = nullptr; }},
      {"enzyme 0 checked fully before enzyme 1's r value", 2, 5, file_line,
       [](Enzyme_data& d, Utmtx*&) {
         // Two faults in different enzymes: status 5 shows that enzyme 0 is checked to the end
         // before enzyme 1 is looked at. Testing all r values first would end the run with the r
         // message instead.
         d.relist.data[0].fragment = nullptr;
         d.relist.data[1].number_bases = 0.0;
       }},
      {"no distance matrix", 2, 7, file_line, [](Enzyme_data&, Utmtx*& m) { m = nullptr; }},
      {"no enzyme, array not tested", 2, 7, file_line, [](Enzyme_data& d, Utmtx*& m) {
         // With no enzymes the null array is passed over, and the call gets as far as the missing
         // matrix, status 7 and not 4.
         d.relist.size = 0;
         d.relist.data = nullptr;
         m = nullptr;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Enzyme_data data({{6.0, {10, 8}, {7}}, {4.0, {20, 22}, {17}}});
    Matrix dst(2), stddst(2);
    // Only this copy of the pointer is spoiled; dst itself stays readable for the check that no
    // cell was written.
    Utmtx* dst_arg = &dst.utmtx;
    const Relist* list = &data.relist;
    if (row.spoil == nullptr) {
      list = nullptr;
    } else {
      row.spoil(data, dst_arg);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(restst(list, row.n, &data.wgt_re, dst_arg, &stddst.utmtx), row.status);
    const std::string message = testing::internal::GetCapturedStderr();
    if (row.message.empty()) {
      EXPECT_TRUE(is_file_line(message, "RESTST")) << message;
    } else {
      EXPECT_EQ(message, row.message);
    }
    EXPECT_EQ(dst[0], -1.0);  // nothing written
    EXPECT_EQ(stddst[0], -1.0);
  }
}

TEST(Restst, EndsTheRunOnDataThatMakeTheEstimateImpossible) {
  const std::string non_positive = run_time_error_text("\r restst: non psotive value for r\n");
  const std::string shared = run_time_error_text("\r restst: # of shared fragments > # of fragments\n");
  const Enzyme B = {4.0, {20, 22}, {17}};
  struct Row {
    const char* name;
    std::vector<Enzyme> enzymes;
    std::vector<std::uint16_t> weights;
    std::string message;
  };
  // Each sample's count has to be tested, not just the proportion 2*shared/sum. Counts 18 and 21
  // with 19 shared give 38/39, and 2 and 10 with 3 shared give 6/12, both below 1 although one
  // sample has fewer sites than are shared. The r value is tested whatever the weight is.
  const Row rows[] = {
      {"r value 0", {B, {0.0, {10, 8}, {7}}}, {}, non_positive},
      {"negative r value, even at weight 0", {B, {-6.0, {10, 8}, {7}}}, {1, 0}, non_positive},
      {"start enzyme shares more sites than it has", {{6.0, {4, 4}, {5}}, B}, {}, shared},
      {"start enzyme after one without a site", {{6.0, {0, 0}, {0}}, {4.0, {4, 4}, {5}}}, {},
       shared},
      {"a later enzyme shares more than one sample has", {B, {6.0, {18, 21}, {19}}}, {}, shared},
      {"a later enzyme, the other sample", {B, {6.0, {21, 18}, {19}}}, {}, shared},
      {"checked before a pair without shared sites", {{6.0, {0, 8}, {0}}, {4.0, {0, 3}, {1}}},
       {}, shared},
      {"shared less than half the sum, more than one count", {B, {4.0, {2, 10}, {3}}}, {},
       shared},
  };
  using restst_detail::Estimator;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both estimators must end the run with the same message and status, with and without standard
    // errors. Unlike the messages about a saturated pair, these are written in the distances-only
    // run as well.
    for (const Estimator estimator : {Estimator::LANES, Estimator::REFERENCE}) {
      for (const bool bvar : {true, false}) {
        SCOPED_TRACE(std::string(estimator == Estimator::LANES ? "lanes" : "reference") +
                     (bvar ? ", with standard errors" : ", distances only"));
        Enzyme_data data(row.enzymes, row.weights);
        Matrix dst(2), stddst(2);
        testing::internal::CaptureStderr();
        const int status = restst_detail::restst_with(estimator, &data.relist, 2, &data.wgt_re,
                                                      &dst.utmtx, bvar ? &stddst.utmtx : nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.message);
        EXPECT_EQ(status, RUN_ENDS);
        EXPECT_EQ(dst[0], -1.0);  // the one pair is not written
        EXPECT_EQ(stddst[0], -1.0);
      }
    }
  }
}

TEST(Restst, RValueIsCheckedBeforeTheCountsOfItsEnzyme) {
  Enzyme_data data({{0.0, {10, 8}, {7}}});
  // Two faults in the same enzyme: the r value wins, so the call returns RUN_ENDS with its message
  // and not status 5 for the missing sample counts.
  data.relist.data[0].fragment = nullptr;
  Matrix dst(2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(restst(&data.relist, 2, &data.wgt_re, &dst.utmtx, nullptr), RUN_ENDS);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            run_time_error_text("\r restst: non psotive value for r\n"));
}

TEST(ReststDeathTest, MatrixShapeIsAsserted) {
  Enzyme_data data(worked_example());
  // A matrix for two samples holds 1 pair where three samples need 3. Its size_vector is wrong
  // too, so the first death test also shows that size is asserted first.
  Matrix two(2), three(3);
  EXPECT_DEATH(restst(&data.relist, 3, &data.wgt_re, &two.utmtx, nullptr),
               "^Assertion failed: dst->size == number_comparisons, file RESTST\\.cpp, line [0-9]+\n$");
  // The size stays 3, which is right for three samples, so the first assertion holds and only the
  // second one can fire.
  three.utmtx.size_vector = 4;
  EXPECT_DEATH(restst(&data.relist, 3, &data.wgt_re, &three.utmtx, nullptr),
               "^Assertion failed: dst->size_vector == number_samples, file RESTST\\.cpp, line [0-9]+\n$");
}

}  // namespace
